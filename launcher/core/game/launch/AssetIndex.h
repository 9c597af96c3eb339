#pragma once
// The asset index of one launch: where its file lies and comes from, and,
// once loaded, one object per distinct content hash with every asset name
// that has it.
//
// Threads: load() runs on the installation task; the objects do not change
// afterwards, so findObject() and the readers need no lock once it returned.
// Always owned through shared pointers.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/model/LaunchError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelund_java {

class AssetObject {
public:
    AssetObject(std::string hash, vantor::filesystem::path firstName, std::uint64_t size);

    std::string hash;
    // The first two characters of the hash, "/", the hash.
    std::string objectPath;
    std::uint64_t size;
    std::vector<vantor::filesystem::path> names;
};

class AssetIndex {
public:
    // HTTP address whose path is /Tarvelund.Download/indexes/.
    static constexpr const char* defaultLegacyIndexBase =
        "http://resources.vantor.net/Tarvelund.Download/indexes/";

    AssetIndex(std::string id, std::optional<std::uint64_t> size, std::optional<std::string> sha1,
               std::optional<std::string> url,
               std::string legacyIndexBase = defaultLegacyIndexBase);

    const std::string& getId() const { return id_; }
    std::optional<std::uint64_t> getSize() const { return size_; }
    std::optional<std::string> getSha1() const { return sha1_; }
    // "indexes/<id>.json", to be joined to the assets folder.
    vantor::filesystem::path indexFilePath() const;
    std::string downloadUrl() const;

    // Reads the index file below the assets folder; result stays empty on success.
    void load(std::optional<model::LaunchError>& result,
              const vantor::filesystem::path& assetsFolder,
              vantor::filesystem::base_filesystem& filesystem);
    void parse(std::optional<model::LaunchError>& result, const vantor::filesystem::path& indexPath,
               const std::string& text, vantor::filesystem::base_filesystem& filesystem);

    // The first object one of whose names, backslash-joined, is the text.
    std::shared_ptr<AssetObject> findObject(const std::string& name) const;

    bool isVirtual() const { return isVirtual_; }
    bool mapToResources() const { return mapToResources_; }
    const std::vector<std::shared_ptr<AssetObject>>& objects() const { return objects_; }

private:
    std::string id_;
    std::optional<std::uint64_t> size_;
    std::optional<std::string> sha1_;
    std::optional<std::string> url_;
    std::string legacyIndexBase_;
    bool isVirtual_ = false;
    bool mapToResources_ = false;
    std::vector<std::shared_ptr<AssetObject>> objects_;
};

}  // namespace tarvelund_java
