/*
 * Changes a file's execute bits with stat and chmod, passing errno on when either call fails.
 */
#include "application/platform/ExecutableBits.h"

#include <sys/stat.h>

#include <cerrno>

namespace bootstrap {

bool setExecutable(const vantor::filesystem::path& file, bool executable, std::error_code& ec) {
    const std::string native = file.native();
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    mode_t mode = st.st_mode & 07777;
    if (executable) {
        // Shifting a read bit right by two gives the execute bit of the same class: 0640 gains
        // 0110 and becomes 0750.
        mode |= (mode & 0444) >> 2;
    } else {
        mode &= ~static_cast<mode_t>(0111);
    }
    if (::chmod(native.c_str(), mode) != 0) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    ec.clear();
    return true;
}

}  // namespace bootstrap
