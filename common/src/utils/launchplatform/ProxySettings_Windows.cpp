/*
 * Reads the current user's proxy settings through WinHTTP and converts them to UTF-8. If the query
 * fails, all the fields stay empty.
 */
#include "common/src/utils/launchplatform/ProxySettings.h"

#include <windows.h>
#include <winhttp.h>

#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap {
namespace {

// Takes ownership of the text: WinHTTP leaves freeing to the caller, so each pointer may be passed
// here only once. Null means the setting is absent and gives an empty string.
std::string takeText(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    std::string utf8 = platform::utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
    GlobalFree(text);
    return utf8;
}

}  // namespace

ProxySettings readProxySettings() {
    ProxySettings settings;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        settings.autoConfigUrl = takeText(config.lpszAutoConfigUrl);
        settings.proxy = takeText(config.lpszProxy);
        settings.bypassList = takeText(config.lpszProxyBypass);
    }
    return settings;
}

}  // namespace bootstrap
