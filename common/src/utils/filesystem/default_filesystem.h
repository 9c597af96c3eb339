#pragma once
// The process's filesystem objects. They hold no state and exist from first
// use to process exit; any thread may use them.

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// The platform's filesystem (Windows API or POSIX) as the core library uses it.
base_filesystem& default_filesystem();

// The bootstrap's and the updater's variant: also is_writable, handle_size
// and space.
base_filesystem& default_bootstrap_filesystem();

}  // namespace vantor::filesystem
