#pragma once
// Records of the content service's product and release manifests, and their
// strict readers. Plain values; the readers keep no state and may run on any
// thread at once.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vashel {

// One file to obtain: its digest, size and address.
struct DownloadInfo {
    std::string sha1;
    std::uint64_t size = 0;
    std::string url;
};

struct ManifestAvailability {
    std::uint32_t group = 0;
    std::int32_t progress = 0;
};

struct ManifestVersion {
    std::string name;
    std::string released;
};

// One release of one component in a product manifest.
struct ManifestEntry {
    ManifestAvailability availability;
    DownloadInfo manifest;
    ManifestVersion version;
};

enum class SourceType : std::int32_t { File = 0, Directory = 1, Link = 2 };

// "File", "Directory", "Link"; "INVALID" for any other value.
std::string toString(SourceType type);
// Letter case ignored; nullopt for a name of no kind.
std::optional<SourceType> sourceTypeFromString(std::string_view name);

// One path of a release manifest.
struct ManifestFile {
    std::map<std::string, DownloadInfo> downloads;
    std::optional<std::string> target;
    bool executable = false;
    SourceType type = SourceType::File;
};

struct ComponentManifest {
    std::map<std::string, ManifestFile> files;
};

using ProductManifest = std::map<std::string, std::vector<ManifestEntry>>;

// Any error (syntax, wrong type, number out of range, undeclared key, a field
// given twice) is logged with its path and yields nullopt.
std::optional<ProductManifest> read_product_manifest(std::string_view text);
std::optional<ComponentManifest> read_release_manifest(std::string_view text);

}  // namespace vashel
