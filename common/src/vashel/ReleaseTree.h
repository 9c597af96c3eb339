#pragma once
// A component's file tree: the target built from a release manifest, or the
// current state scanned from disk. Plain values owned by the caller; built on
// one thread.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/src/utils/filesystem/path.h"

namespace vashel {

enum class DownloadKind : std::int32_t { Raw = 0, Lzma = 1, Unknown = 2 };

// From a manifest download key, letter case ignored; Unknown for any other key.
DownloadKind downloadKindFromKey(std::string_view key);

// The order of tree keys: fewer components first, then the components from
// the last to the first, then the roots.
struct TreePathLess {
    bool operator()(const vantor::filesystem::path& a, const vantor::filesystem::path& b) const;
};

struct file_entry {
    std::string sha1;
    bool executable = false;
    std::uint64_t size = 0;
};

// Sources built from a manifest carry this origin; only they are downloaded.
inline constexpr std::uint32_t kManifestOrigin = 2;

struct download_source {
    std::uint32_t origin = kManifestOrigin;
    DownloadKind kind = DownloadKind::Raw;
    std::string sha1;
    std::string url;
    std::uint64_t size = 0;
};

// Smaller downloads first; sources of equal size and origin count as one.
struct DownloadSourceLess {
    bool operator()(const download_source& a, const download_source& b) const {
        return a.size != b.size ? a.size < b.size : a.origin < b.origin;
    }
};

using PathSet = std::set<vantor::filesystem::path, TreePathLess>;
template <typename T>
using PathMap = std::map<vantor::filesystem::path, T, TreePathLess>;

// Whether the component folder itself is a member of its tree, as the
// directory "." (the empty relative path). The bootstrap's trees include it.
enum class FolderMembership { Excluded, Included };

struct release {
    std::map<std::string, std::set<download_source, DownloadSourceLess>> downloads;
    bool valid = true;
    PathSet directories;
    PathMap<file_entry> files;
    PathMap<vantor::filesystem::path> links;
};

}  // namespace vashel
