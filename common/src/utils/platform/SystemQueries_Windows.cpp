/*
 * Answers the system queries through the shell, the module loader and the registry, and shows the
 * message box. Callers work with UTF-8 while the Windows calls take and give UTF-16, so text is
 * converted at this border.
 */
#include "common/src/utils/platform/RegistryKey.h"
#include "common/src/utils/platform/SystemQueries.h"
#include "common/src/utils/platform/Utf16Text.h"

#include <shlobj.h>
#include <windows.h>

namespace platform {
namespace {

// Copies unit by unit, which loses nothing because wchar_t is 16 bits wide on Windows.
std::wstring toWide(std::string_view text) {
    std::u16string utf16 = utf8ToUtf16(text);
    return std::wstring(utf16.begin(), utf16.end());
}

}  // namespace

vantor::filesystem::path localAppDataPath() {
    wchar_t buffer[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the shell create the folder when it is missing.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0,
                                buffer))) {
        return vantor::filesystem::path::from_native(".");
    }
    return vantor::filesystem::path(std::wstring_view(buffer));
}

vantor::filesystem::path executableDirectory() {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // The returned length bounds the text, and the minimum keeps it within the buffer. A failed
    // call returns 0, which leaves the text empty.
    std::u16string utf16(reinterpret_cast<const char16_t*>(buffer),
                         std::min<DWORD>(length, MAX_PATH));
    return directoryOfModulePath(utf16ToUtf8(utf16));
}

std::string windowsVersionName() {
    RegistryKey key(kLocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    if (!key.isOpen()) {
        return std::string(kUnknownVersionName);
    }
    std::u16string name = key.readString(u"ProductName", 1024);
    return name.empty() ? std::string(kUnknownVersionName) : utf16ToUtf8(name);
}

void showMessageBox(std::string_view text, std::string_view title) {
    std::wstring wideText = toWide(text);
    std::wstring wideTitle = toWide(title);
    MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), MB_OK);
}

}  // namespace platform
