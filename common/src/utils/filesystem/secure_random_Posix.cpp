#include <sys/random.h>

#include <cerrno>

#include "common/src/utils/filesystem/secure_random.h"

namespace vantor::filesystem {

bool secure_random_bytes(void* out, std::size_t count, std::error_code& ec) {
    unsigned char* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::getrandom(bytes + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = std::error_code(errno, std::system_category());
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    ec.clear();
    return true;
}

}  // namespace vantor::filesystem
