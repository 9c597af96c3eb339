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

#include "common/src/reflection/Reflection.h"

namespace vashel {

// One file to obtain: its digest, size and address.
struct DownloadInfo : reflection::ReflectedStruct {
    REFLECT_RECORD(DownloadInfo);
    REFLECT_FIELD(std::string, sha1);
    REFLECT_FIELD(std::uint64_t, size){0};
    REFLECT_FIELD(std::string, url);
};

struct ManifestAvailability : reflection::ReflectedStruct {
    REFLECT_RECORD(ManifestAvailability);
    REFLECT_FIELD(std::uint32_t, group){0};
    REFLECT_FIELD(std::int32_t, progress){0};
};

struct ManifestVersion : reflection::ReflectedStruct {
    REFLECT_RECORD(ManifestVersion);
    REFLECT_FIELD(std::string, name);
    REFLECT_FIELD(std::string, released);
};

// One release of one component in a product manifest.
struct ManifestEntry : reflection::ReflectedStruct {
    REFLECT_RECORD(ManifestEntry);
    REFLECT_FIELD(ManifestAvailability, availability);
    REFLECT_FIELD(DownloadInfo, manifest);
    REFLECT_FIELD(ManifestVersion, version);
};

REFLECT_ENUM(SourceType, File = 0, Directory = 1, Link = 2);

// "File", "Directory", "Link"; "INVALID" for any other value.
std::string toString(SourceType type);
// Letter case ignored; nullopt for a name of no kind.
std::optional<SourceType> sourceTypeFromString(std::string_view name);

// One path of a release manifest.
struct ManifestFile : reflection::ReflectedStruct {
    REFLECT_RECORD(ManifestFile);
    REFLECT_FIELD(std::map<std::string, DownloadInfo>, downloads);
    REFLECT_FIELD(std::optional<std::string>, target);
    REFLECT_FIELD(bool, executable){false};
    REFLECT_FIELD(SourceType, type){SourceType::File};
};

struct ComponentManifest : reflection::ReflectedStruct {
    REFLECT_RECORD(ComponentManifest);
    REFLECT_FIELD(std::map<std::string, ManifestFile>, files);
};

using ProductManifest = std::map<std::string, std::vector<ManifestEntry>>;

// Any error (syntax, wrong type, number out of range, undeclared key, a field
// given twice) is logged with its path and yields nullopt.
std::optional<ProductManifest> read_product_manifest(std::string_view text);
std::optional<ComponentManifest> read_release_manifest(std::string_view text);

}  // namespace vashel
