/*
 * Gathers the system facts on POSIX systems, where the Windows version test does not apply and is
 * fixed to true.
 */
#include "common/src/utils/launchplatform/OsFacts.h"

#include <sys/utsname.h>

#include <string_view>

#include "common/src/utils/platform/SystemQueries.h"

namespace bootstrap {

OsFacts queryOsFacts() {
    OsFacts facts;
    facts.windows7OrLater = true;
    utsname name{};
    const std::string_view machine = ::uname(&name) == 0 ? name.machine : "";
    // A 64-bit build proves a 64-bit system; a 32-bit build relies on the kernel's machine name,
    // which is empty when uname fails.
    facts.is64Bit = sizeof(void*) == 8 || machine == "x86_64" || machine == "aarch64";
    facts.productName = platform::windowsVersionName();
    return facts;
}

}  // namespace bootstrap
