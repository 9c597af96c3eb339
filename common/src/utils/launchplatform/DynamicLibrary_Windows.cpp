/*
 * Loads, queries and frees a library through the Windows loader, keeping the module handle as an
 * untyped pointer that is null when nothing is loaded.
 */
#include "common/src/utils/launchplatform/DynamicLibrary.h"

#include <windows.h>

#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap {

DynamicLibrary DynamicLibrary::load(const vantor::filesystem::path& file, std::string& error) {
    DynamicLibrary library;
    const std::u16string wide = platform::utf8ToUtf16(file.windows_string());
    // The altered search order is defined for absolute paths, so `file` must be one.
    HMODULE module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        // Read directly after the failed call, because a later API call may overwrite the thread's
        // last error.
        error = std::to_string(GetLastError());
    }
    library.handle_ = reinterpret_cast<void*>(module);
    return library;
}

void* DynamicLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::unload() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace bootstrap
