/*
 * Reads the proxy settings once per process and splits a SOCKS proxy into host and port. Any other
 * proxy leaves both fields as they were.
 */
#include "common/src/utils/launchplatform/ProxySettings.h"

#include <string_view>

namespace bootstrap {

void deriveSocksProxy(ProxySettings& settings) {
    const std::string& proxy = settings.proxy;
    std::size_t hostStart = std::string::npos;
    if (proxy.size() > 4 && proxy.rfind("socks=", 0) == 0) {
        hostStart = 6;
    } else if (proxy.rfind("socks", 0) == 0) {
        const std::size_t scheme = proxy.find("://");
        if (scheme != std::string::npos && scheme <= 7) {
            hostStart = scheme + 3;
        }
    }
    if (hostStart == std::string::npos) {
        return;
    }
    std::string_view rest = std::string_view(proxy).substr(hostStart);
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        rest = rest.substr(0, slash);
    }
    // The last colon is used, so the colons inside a bracketed IPv6 host stay with the host.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) {
        return;
    }
    settings.socksHost = std::string(rest.substr(0, colon));
    settings.socksPort = std::string(rest.substr(colon + 1));
}

const ProxySettings& processProxySettings() {
    // A local static is initialised once even when threads race, and later changes to the system's
    // settings are not seen.
    static const ProxySettings settings = [] {
        ProxySettings read = readProxySettings();
        deriveSocksProxy(read);
        return read;
    }();
    return settings;
}

}  // namespace bootstrap
