#include <windows.h>

#include "tests/common/utils/filesystem/links_known_missing.h"

namespace vantor::filesystem::testing {

// Wine's ntdll exports its version; Windows' does not.
bool links_known_missing() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace vantor::filesystem::testing
