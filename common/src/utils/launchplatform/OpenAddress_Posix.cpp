/*
 * Looks for xdg-open in two fixed places and hands the address to startProcess as a single
 * argument, so no shell interprets it.
 */
#include "common/src/utils/launchplatform/OpenAddress.h"

#include <unistd.h>

#include "common/src/utils/launchplatform/ProcessStart.h"
#include "common/src/utils/logging/Log.h"

namespace bootstrap {

bool openAddress(const std::string& address) {
    LOG_INFO(update) << "Opening " << address;
    for (const char* opener : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open"}) {
        // The first executable opener settles the result: if it fails to start, the second is not
        // tried.
        if (::access(opener, X_OK) == 0) {
            // The empty path keeps the current working folder.
            return startProcess(vantor::filesystem::path::from_native(opener), {address},
                                vantor::filesystem::path(), false);
        }
    }
    LOG_WARNING(update) << "No program to open web addresses is installed.";
    return false;
}

}  // namespace bootstrap
