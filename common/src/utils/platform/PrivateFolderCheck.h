#pragma once
// Whether a folder is one only the current user can use, and making such a
// folder (Linux only). A folder counts as private when it is a real
// directory (not a link), owned by the user, with the permission bits 0700:
// anything else another user may have made, linked or can write into.
// Stateless; any thread.

#include <string>

namespace platform {

// Empty when the folder is private, else why not ("it is a link", "it
// belongs to user id 1001", "its mode is 0777, not 0700", a system error).
std::string privateFolderProblem(const std::string& folder);

// Creates the folder with mode 0700 when it is missing (its parent must
// exist), then checks it as privateFolderProblem() does. An existing folder
// is never changed: one that fails the check is reported, not used.
std::string makePrivateFolder(const std::string& folder);

}  // namespace platform
