/*
 * Applies the Windows text rules as the native form, where no root is a folder.
 */
#include "common/src/utils/filesystem/path.h"

namespace vantor::filesystem {

path path::from_native(std::string_view utf8) {
    return from_windows(utf8);
}

std::string path::native() const {
    return windows_string();
}

bool path::has_folder_root() const {
    return false;
}

}  // namespace vantor::filesystem
