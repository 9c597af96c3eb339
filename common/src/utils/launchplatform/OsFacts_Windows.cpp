/*
 * Gathers the system facts from the Windows version number, the WOW64 state of this process and
 * the shared version name query.
 */
#include "common/src/utils/launchplatform/OsFacts.h"

#include <windows.h>

#include "common/src/utils/platform/SystemQueries.h"

namespace bootstrap {
namespace {

bool windows7OrLater() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // When the version cannot be read, the system counts as Windows 7 or later.
    if (!GetVersionExW(&info)) {
        return true;
    }
#pragma GCC diagnostic pop
    // Windows 7 is version 6.1 and Vista 6.0, so 6.1 and 10.0 pass while 6.0 and 5.1 do not.
    return info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion != 0);
}

bool is64BitWindows() {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleW(L"kernel32");
    if (kernel == nullptr) {
        return false;
    }
    // Looked up at run time, so the program still loads on a Windows whose kernel32 lacks this
    // function.
    auto isWow64 = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
    BOOL wow64 = FALSE;
    // WOW64 is the layer that runs 32-bit programs on 64-bit Windows.
    return isWow64 != nullptr && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

OsFacts queryOsFacts() {
    OsFacts facts;
    facts.windows7OrLater = windows7OrLater();
    facts.is64Bit = is64BitWindows();
    facts.productName = platform::windowsVersionName();
    return facts;
}

}  // namespace bootstrap
