#pragma once
// Whether a child process started by this one would inherit an open stream's
// system handle (close-on-exec off on Linux, the inherit flag on Windows).

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem::testing {

bool inherited_by_children(file_handle handle);

}  // namespace vantor::filesystem::testing
