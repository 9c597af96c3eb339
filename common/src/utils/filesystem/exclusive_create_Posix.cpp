/*
 * Creates the file with an exclusive open() and wraps the descriptor in a C stream; if the
 * wrapping fails, the descriptor is closed and the new file removed.
 */
#include "common/src/utils/filesystem/exclusive_create.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantor::filesystem {

file_handle create_new_stream(const path& p, bool text_mode, std::error_code& ec) {
    const std::string nativePath = p.native();
    int fd = -1;
    // A signal can interrupt open(), so EINTR repeats the call.
    do {
        fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = std::error_code(errno, std::generic_category());
        return nullptr;
    }
    file_handle handle = ::fdopen(fd, text_mode ? "w" : "wb");
    if (handle == nullptr) {
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        ::close(fd);
        ::unlink(nativePath.c_str());
        return nullptr;
    }
    ec.clear();
    return handle;
}

}  // namespace vantor::filesystem
