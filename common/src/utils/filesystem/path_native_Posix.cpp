#include "common/src/utils/filesystem/path.h"

namespace vantor::filesystem {

path path::from_native(std::string_view utf8) {
    return from_posix(utf8);
}

std::string path::native() const {
    return posix_string();
}

bool path::has_folder_root() const {
    // One letter and "\\\\" are the drive and network roots that Windows
    // texts give on any platform.
    const bool driveLike = root_.size() == 1 && ((root_[0] >= 'A' && root_[0] <= 'Z') ||
                                                 (root_[0] >= 'a' && root_[0] <= 'z'));
    return !root_.empty() && root_ != "/" && root_ != "\\\\" && !driveLike;
}

}  // namespace vantor::filesystem
