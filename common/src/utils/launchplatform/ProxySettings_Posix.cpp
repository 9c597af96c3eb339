/*
 * Takes the proxy settings from environment variables and leaves the automatic configuration
 * address empty.
 */
#include "common/src/utils/launchplatform/ProxySettings.h"

#include <cstdlib>

namespace bootstrap {
namespace {

std::string firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as unset, so the search goes on to the next name.
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

ProxySettings readProxySettings() {
    ProxySettings settings;
    // The order is the priority: all_proxy wins over https_proxy, and lower case over upper case.
    settings.proxy = firstSet({"all_proxy", "ALL_PROXY", "https_proxy", "HTTPS_PROXY"});
    settings.bypassList = firstSet({"no_proxy", "NO_PROXY"});
    return settings;
}

}  // namespace bootstrap
