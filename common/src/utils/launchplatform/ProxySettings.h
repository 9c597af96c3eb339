#pragma once
// The current user's proxy settings, read once at start. The Java-based
// launcher is told about a SOCKS proxy; the rest is only reported in the log.
// Built on the main thread before anything reads it; read-only afterwards.

#include <string>

namespace bootstrap {

struct ProxySettings {
    std::string autoConfigUrl;
    std::string proxy;
    std::string bypassList;
    // Set only for a SOCKS proxy.
    std::string socksHost;
    std::string socksPort;
};

// The process's settings, read on first use (Windows: the user's Internet
// settings; Linux: all_proxy/https_proxy and no_proxy).
const ProxySettings& processProxySettings();

// Fills socksHost and socksPort from `proxy` when it names a SOCKS proxy:
// the Windows form "socks=host:port" or a URL "socks[45][ah]://host:port".
void deriveSocksProxy(ProxySettings& settings);

// Reads the platform's settings (the Linux form takes the environment).
ProxySettings readProxySettings();

}  // namespace bootstrap
