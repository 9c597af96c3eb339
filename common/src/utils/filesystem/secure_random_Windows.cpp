#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <limits>

#include "common/src/utils/filesystem/secure_random.h"

namespace vantor::filesystem {

bool secure_random_bytes(void* out, std::size_t count, std::error_code& ec) {
    if (count > std::numeric_limits<ULONG>::max()) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    NTSTATUS status = ::BCryptGenRandom(nullptr, static_cast<PUCHAR>(out),
                                        static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
        ec = std::error_code(static_cast<int>(status), std::system_category());
        return false;
    }
    ec.clear();
    return true;
}

}  // namespace vantor::filesystem
