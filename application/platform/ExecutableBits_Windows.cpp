/*
 * Reports success with a cleared error and ignores the file.
 */
#include "application/platform/ExecutableBits.h"

namespace bootstrap {

bool setExecutable(const vantor::filesystem::path&, bool, std::error_code& ec) {
    ec.clear();
    return true;
}

}  // namespace bootstrap
