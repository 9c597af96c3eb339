#pragma once
// The current tree of a component folder, its files hashed on eight
// "sha1_worker" threads through the SHA-1 cache. Called on one thread; the
// pool and the cache live for the call, and the pool is started only when a
// file's cached digest is not current.

#include <string>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/ReleaseTree.h"

namespace vashel {

inline constexpr int kSha1Workers = 8;

// The error a scan stops with at an entry that is not a file, folder or link.
std::error_code unsupported_entry_error();

// The tree's valid flag says whether the scan was complete; ec carries the
// filesystem error that stopped it, if any, or unsupported_entry_error().
release scan_local_files(vantor::filesystem::base_filesystem& fs,
                         const vantor::filesystem::path& folder,
                         const vantor::filesystem::path& cacheFile, std::error_code& ec,
                         FolderMembership membership = FolderMembership::Excluded);

}  // namespace vashel
