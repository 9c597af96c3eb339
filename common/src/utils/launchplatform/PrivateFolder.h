#pragma once
// The bootstrap's temporary folder holds downloads before they are checked
// and placed, and the SHA-1 caches of the components: another user must not
// be able to make it, plant files or links in it or write into it. Any
// thread; no state.

#include <string>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"

namespace bootstrap {

// The default temporary folder: "TarvelundLauncher" in the user's private
// runtime folder (Linux) or in the user's temporary folder (Windows). The
// empty path with ec set when there is no such folder.
vantor::filesystem::path defaultTemporaryFolder(vantor::filesystem::base_filesystem& fs,
                                                std::error_code& ec);

// Creates the folder (and its parents) when missing. Empty when only the
// user can use it (Linux: a real folder, not a link, owned by the user,
// mode 0700); else why not. An existing folder is never changed.
std::string preparePrivateFolder(vantor::filesystem::base_filesystem& fs,
                                 const vantor::filesystem::path& folder);

// A new folder under a fresh unguessable name, created exclusively and
// owner-only, in the user's private runtime folder (Linux) or temporary
// folder (Windows). The empty path and why on failure.
vantor::filesystem::path makeFreshPrivateFolder(vantor::filesystem::base_filesystem& fs,
                                                std::string& problem);

}  // namespace bootstrap
