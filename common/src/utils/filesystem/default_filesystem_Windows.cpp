/*
 * Binds the two accessors to the Windows classes; each static is constructed once, even when
 * several threads make the first call together.
 */
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/windows_filesystem_Windows.h"

namespace vantor::filesystem {

base_filesystem& default_filesystem() {
    static windows_filesystem instance;
    return instance;
}

base_filesystem& default_bootstrap_filesystem() {
    static windows_bootstrap_filesystem instance;
    return instance;
}

}  // namespace vantor::filesystem
