#pragma once
// The current user's private folder for the single-instance lock, the
// reopen channel, the game bridge's sockets and the bootstrap's temporary
// files (Linux only; Windows has named kernel objects instead).
// Stateless; any thread.

#include "common/src/utils/filesystem/path.h"

#include <string>
#include <system_error>

namespace platform {

// $XDG_RUNTIME_DIR when it is a real folder owned by the user with mode
// 0700, else "vantor-runtime" in the user's own cache folder
// ($XDG_CACHE_HOME, else ~/.cache), created with mode 0700. Never a name
// below a shared folder such as /tmp, which another user could make first.
// An existing folder that is a link, belongs to someone else or has another
// mode is never used: the result is then the empty path with ec set, and
// `problem` (when given) says why, naming the folder.
vantor::filesystem::path userRuntimeFolder(std::error_code& ec, std::string* problem = nullptr);

// The name of the reopen channel a core of this launcher type listens on:
// "TarvelundQuellmarLauncherReopen" for 1, "TarvelundLauncherReopen" for 0
// and 2, empty for any other type.
std::string reopenChannelName(int launcherType);

}  // namespace platform
