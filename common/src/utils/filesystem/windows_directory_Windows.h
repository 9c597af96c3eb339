#pragma once
// Opens the FindFirstFileW/FindNextFileW listing behind
// windows_filesystem::directory_iterator. Null with the Windows error when
// the directory cannot be listed.

#include <memory>
#include <system_error>

#include "common/src/utils/filesystem/base_directory.h"
#include "common/src/utils/filesystem/path.h"

namespace vantor::filesystem {

std::unique_ptr<base_directory> open_windows_directory(const path& p, std::error_code& ec);

}  // namespace vantor::filesystem
