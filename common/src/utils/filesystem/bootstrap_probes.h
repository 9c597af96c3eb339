#pragma once
// Steps of the bootstrap variants' is_writable and space that do not depend
// on the platform.

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// Writes, closes and removes the probe file ".is_writable_check" in dir.
bool probe_directory_writable(base_filesystem& fs, const path& dir, std::error_code& ec);

// From p towards its root, the first entry that is neither missing nor a
// regular file: the folder whose volume answers a space query. False with
// the error when a status cannot be determined.
bool volume_query_path(base_filesystem& fs, const path& p, path& out, std::error_code& ec);

}  // namespace vantor::filesystem
