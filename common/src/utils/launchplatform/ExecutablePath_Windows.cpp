/*
 * Asks Windows for the path of the running module and returns its last component as UTF-8.
 */
#include "common/src/utils/launchplatform/ExecutablePath.h"

#include <windows.h>

#include <algorithm>

#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap {

std::string executableFileName() {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    const std::string full = platform::utf16ToUtf8(std::u16string(
        reinterpret_cast<const char16_t*>(buffer), std::min<DWORD>(length, MAX_PATH)));
    // Without a separator npos + 1 wraps to 0 and the whole text is returned.
    return full.substr(full.find_last_of("/\\") + 1);
}

}  // namespace bootstrap
