#pragma once
// The current user's private folder for the single-instance lock and the
// reopen channel (Linux only; Windows has named kernel objects instead).
// Stateless; any thread.

#include "common/src/utils/filesystem/path.h"

#include <string>
#include <system_error>

namespace platform {

// $XDG_RUNTIME_DIR when set and absolute, else "vantor-runtime-<uid>" in
// $TMPDIR (default /tmp), created with mode 0700. Refused (empty path, ec
// set) unless it is a real directory owned by the user with no group or
// other permission bits, since whoever can write there could impersonate
// the launcher to a second start.
vantor::filesystem::path userRuntimeFolder(std::error_code& ec);

// The name of the reopen channel a core of this launcher type listens on:
// "TarvelundQuellmarLauncherReopen" for 1, "TarvelundLauncherReopen" for 0
// and 2, empty for any other type.
std::string reopenChannelName(int launcherType);

}  // namespace platform
