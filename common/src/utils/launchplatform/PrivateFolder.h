#pragma once
// The bootstrap's temporary folder holds downloads before they are checked
// and placed; on a shared temporary folder another user must not be able to
// plant files or links in it. Any thread; no state.

#include <string>
#include <system_error>

#include "common/src/utils/filesystem/path.h"

namespace bootstrap {

// The name of the bootstrap's folder inside the system's temporary folder
// (Linux: the user id is part of it, as /tmp is shared by all users).
std::string temporaryFolderName();

// Creates the folder (and its parents) when missing and checks that only the
// user can write into it (Linux: a real directory, owned by the user, no
// group or other write bit; Windows: the temporary folder is the user's).
bool ensurePrivateFolder(const vantor::filesystem::path& folder, std::error_code& ec);

}  // namespace bootstrap
