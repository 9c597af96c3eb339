/*
 * Reads an asset index, a JSON file that maps asset names to content hashes, into a list of
 * objects that can be searched by name. load() reads the whole file and hands its text to parse(),
 * which checks the entries and groups them by hash. Failures come back through the result
 * parameter, which is left untouched on success, so it should be empty on entry and checked before
 * the objects are used. parse() appends to objects_ without clearing it, so an index is meant to
 * be loaded once.
 */
#include "launcher/core/game/launch/AssetIndex.h"

#include "common/src/reflection/Reflection.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/SafeNames.h"

#include <map>

namespace tarvelund_java {

namespace fs = vantor::filesystem;

namespace {

struct AssetIndexEntry : reflection::ReflectedStruct {
    REFLECT_RECORD(AssetIndexEntry);
    REFLECT_FIELD(std::string, hash);
    REFLECT_FIELD(std::uint64_t, size){0};
};

struct AssetIndexDocument : reflection::ReflectedStruct {
    REFLECT_RECORD(AssetIndexDocument);
    REFLECT_FIELD(std::map<std::string, AssetIndexEntry>, objects);
    // The key is given separately because "virtual" is a C++ keyword and cannot name a member.
    REFLECT_FIELD_KEY("virtual", bool, isVirtual){false};
    REFLECT_FIELD_KEY("map_to_resources", bool, mapToResources){false};
};

model::LaunchError indexError(model::LaunchErrors kind, const fs::path& indexPath,
                              fs::base_filesystem& filesystem, const std::string& details) {
    model::LaunchError error(kind);
    error.setFile(indexPath, filesystem).addDetails(details);
    return error;
}

}  // namespace

// The path is a folder of the hash's first two characters, then the full hash: one starting "ab12"
// lies under "ab/ab12...". It reads the hash member, not the moved-from parameter, so hash must be
// declared before objectPath in the class.
AssetObject::AssetObject(std::string hashText, fs::path firstName, std::uint64_t objectSize)
    : hash(std::move(hashText)),
      objectPath(hash.substr(0, 2) + "/" + hash),
      size(objectSize),
      names{std::move(firstName)} {}

AssetIndex::AssetIndex(std::string id, std::optional<std::uint64_t> size,
                       std::optional<std::string> sha1, std::optional<std::string> url,
                       std::string legacyIndexBase)
    : id_(std::move(id)),
      size_(size),
      sha1_(std::move(sha1)),
      url_(std::move(url)),
      legacyIndexBase_(std::move(legacyIndexBase)) {}

fs::path AssetIndex::indexFilePath() const {
    // An id of "5" gives indexes/5.json, relative to the assets folder.
    return fs::path("indexes") / fs::path(id_ + ".json");
}

std::string AssetIndex::downloadUrl() const {
    // An explicit address wins. The legacy base is joined to the id as it is, so it has to bring
    // its own trailing separator.
    return url_ ? *url_ : legacyIndexBase_ + id_ + ".json";
}

void AssetIndex::load(std::optional<model::LaunchError>& result, const fs::path& assetsFolder,
                      fs::base_filesystem& filesystem) {
    constexpr auto kind = model::LaunchErrors::CANT_READ_ASSET_INDEX;
    const fs::path indexPath = assetsFolder / indexFilePath();
    std::error_code ec;
    const std::uint64_t size = filesystem.file_size(indexPath, ec);
    // The size is the byte count for the read below, so an unknown one ends the load here.
    if (ec || size == fs::unknown_file_size) {
        result = indexError(kind, indexPath, filesystem, "Unable to get file size");
        return;
    }
    fs::file_handle handle = filesystem.open_file(indexPath, "r", ec);
    if (handle == nullptr) {
        result = indexError(kind, indexPath, filesystem, "Unable to open file");
        return;
    }
    std::string text;
    const bool read = filesystem.read_file(handle, text, static_cast<std::size_t>(size), ec);
    std::error_code closeError;
    // Closed before the read's result is checked, so the handle is released on both outcomes.
    filesystem.close_file(handle, closeError);
    if (!read) {
        result = indexError(kind, indexPath, filesystem, "Unable to read file contents");
        return;
    }
    parse(result, indexPath, text, filesystem);
}

void AssetIndex::parse(std::optional<model::LaunchError>& result, const fs::path& indexPath,
                       const std::string& text, fs::base_filesystem& filesystem) {
    constexpr auto kind = model::LaunchErrors::CORRUPT_ASSET_INDEX;
    reflection::ErrorContext context(indexPath.native());
    AssetIndexDocument document;
    reflection::readJsonText(document, text, context);
    std::string details;
    for (const auto& [path, message] : context.errors()) {
        details += path + ": " + message + "\n";
    }
    // Unknown keys alone do not reject the index, so files with additional fields still load. They
    // do appear in the details when another error rejects it.
    if (context.hasErrorsOtherThan(reflection::ErrorKind::UnknownKey)) {
        result = indexError(kind, indexPath, filesystem, details);
        return;
    }
    isVirtual_ = document.isVirtual;
    mapToResources_ = document.mapToResources;
    std::map<std::string, std::shared_ptr<AssetObject>> byHash;
    for (const auto& [name, entry] : document.objects) {
        // Hashes and names become file names below the assets folder.
        if (!launch::isSha1Hex(entry.hash)) {
            LOG_BREADCRUMB(Error, game)
                << "Invalid hash '" << entry.hash << "' of asset '" << name << "'";
            // Entries accepted before this one stay in objects_; only the result tells the caller
            // that the list is incomplete.
            result = indexError(kind, indexPath, filesystem,
                                "Invalid 'objects'->'" + name + "'->'hash' key");
            return;
        }
        if (!launch::isSafeRelativePath(name)) {
            LOG_BREADCRUMB(Error, game) << "Invalid asset name '" << name << "'";
            result =
                indexError(kind, indexPath, filesystem, "Invalid 'objects'->'" + name + "' key");
            return;
        }
        fs::path namePath = fs::path::parseComponents(name);
        const auto found = byHash.find(entry.hash);
        // Names with the same content share one object: if "a/x" and "b/y" have equal hashes, the
        // result is one object with both names. Its size is that of the first entry, in the map's
        // name order.
        if (found != byHash.end()) {
            found->second->names.push_back(std::move(namePath));
            continue;
        }
        auto object = std::make_shared<AssetObject>(entry.hash, std::move(namePath), entry.size);
        byHash.emplace(entry.hash, object);
        objects_.push_back(std::move(object));
    }
}

// Searches every name of every object in turn. The comparison uses the path's windows_string()
// form, so the name must be spelled that way; nullptr means no match.
std::shared_ptr<AssetObject> AssetIndex::findObject(const std::string& name) const {
    for (const auto& object : objects_) {
        for (const auto& candidate : object->names) {
            if (candidate.windows_string() == name) {
                return object;
            }
        }
    }
    return nullptr;
}

}  // namespace tarvelund_java
