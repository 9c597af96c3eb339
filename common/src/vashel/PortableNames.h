#pragma once
// Names a release may hold so that it installs the same on every platform
// the launcher runs on: no name Windows reserves or alters, and no two paths
// that one folder on Windows would take for the same. Pure functions; any
// thread.

#include <optional>
#include <string>
#include <string_view>

#include "common/src/vashel/ReleaseTree.h"

namespace vashel {

// Why Windows cannot hold the file name (one path component), or nothing
// when it can: a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension), a trailing dot or space, or a character Windows
// refuses in names.
std::optional<std::string> windows_name_problem(std::string_view name);

// Refuses what the tree's paths do not allow together, each with both paths
// named on standard error: a path that is a file (or link) and also a folder
// of other entries, and paths that differ only in letter case. Clears the
// tree's valid flag when it refuses anything.
void refuse_conflicting_paths(release& tree);

}  // namespace vashel
