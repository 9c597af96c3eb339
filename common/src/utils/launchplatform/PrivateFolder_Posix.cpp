#include "common/src/utils/launchplatform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/src/utils/filesystem/default_filesystem.h"

namespace bootstrap {

std::string temporaryFolderName() {
    return "TarvelundLauncher-" + std::to_string(::getuid());
}

bool ensurePrivateFolder(const vantor::filesystem::path& folder, std::error_code& ec) {
    const std::string native = folder.native();
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
        if (!vantor::filesystem::default_filesystem().create_directories(folder.parent_path(),
                                                                         ec) ||
            (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)) {
            if (!ec) {
                ec.assign(errno, std::generic_category());
            }
            return false;
        }
    }
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
        ec = std::make_error_code(std::errc::permission_denied);
        return false;
    }
    ec.clear();
    return true;
}

}  // namespace bootstrap
