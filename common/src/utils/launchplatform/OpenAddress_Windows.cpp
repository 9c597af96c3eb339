/*
 * Converts the address to UTF-16 and hands it to the Windows shell.
 */
#include "common/src/utils/launchplatform/OpenAddress.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap {

bool openAddress(const std::string& address) {
    const std::u16string wide = platform::utf8ToUtf16(address);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                      nullptr, SW_SHOW));
    // ShellExecuteW returns a value above 32 on success; 32 and below are error codes, such as 2
    // for a file not found.
    return result > 32;
}

}  // namespace bootstrap
