/*
 * Reads the /proc/self/exe link and returns the part after the last slash, or an empty name on
 * failure.
 */
#include "common/src/utils/launchplatform/ExecutablePath.h"

#include <unistd.h>

namespace bootstrap {

std::string executableFileName() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long target silently, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return {};
    }
    const std::string full(buffer, static_cast<std::size_t>(length));
    return full.substr(full.find_last_of('/') + 1);
}

}  // namespace bootstrap
