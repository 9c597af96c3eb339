/*
 * Looks SetThreadDescription up at run time and passes it the name as UTF-16; failures are not
 * reported to the caller.
 */
#include "common/src/utils/threadpool/ThreadName.h"

#include <utf8.h>
#include <windows.h>

#include <iterator>
#include <string>

namespace threadpool {

void setCurrentThreadName(const std::string& name) {
    // SetThreadDescription exists from Windows 10 1607 on; older systems
    // simply leave the thread unnamed.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // kernel32 is loaded in every Windows process, so the handle is borrowed and needs no
    // FreeLibrary.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto setDescription = kernel ? reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
                                       GetProcAddress(kernel, "SetThreadDescription")))
                                 : nullptr;
    if (setDescription) {
        std::wstring wide;
        try {
            utf8::utf8to16(name.begin(), name.end(), std::back_inserter(wide));
        } catch (const utf8::exception&) {
            // The name is only an aid, so invalid UTF-8 must not throw into the calling thread.
            return;
        }
        setDescription(GetCurrentThread(), wide.c_str());
    }
}

}  // namespace threadpool
