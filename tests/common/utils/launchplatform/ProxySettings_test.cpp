/*
 * Checks which proxy texts deriveSocksProxy splits into host and port, and that others leave both
 * empty.
 */
#include "common/src/utils/launchplatform/ProxySettings.h"

#include <gtest/gtest.h>

namespace bootstrap {
namespace {

TEST(ProxySettings, OnlyASocksProxyGivesHostAndPort) {
    const struct {
        const char* proxy;
        const char* host;
        const char* port;
    } cases[] = {
        {"socks=10.0.0.1:1080", "10.0.0.1", "1080"},
        {"socks5://10.0.0.2:1081", "10.0.0.2", "1081"},
        {"socks5h://proxy.local:9050/", "proxy.local", "9050"},
        {"http://10.0.0.1:8080", "", ""},
        {"10.0.0.1:8080", "", ""},
        {"socks", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        ProxySettings settings;
        settings.proxy = c.proxy;
        deriveSocksProxy(settings);
        EXPECT_EQ(settings.socksHost, c.host) << c.proxy;
        EXPECT_EQ(settings.socksPort, c.port) << c.proxy;
    }
}

}  // namespace
}  // namespace bootstrap
