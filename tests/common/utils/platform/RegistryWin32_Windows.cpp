#include "common/src/utils/platform/RegistryKey.h"

#include "tests/common/utils/platform/TestRegistryPlace.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using platform::RegistryKey;

bool runningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A value written without its terminating zero, exactly filling the reader's
// buffer, must not be read past.
TEST(RegistryWin32, ValueFillingTheBufferIsReadWithoutOverrun) {
    TestRegistryPlace place;
    HKEY raw = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(place.subkey().c_str()),
                        0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr),
        ERROR_SUCCESS);
    const wchar_t text[] = L"abcdefgh";
    ASSERT_EQ(RegSetValueExW(raw, L"Full", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             8 * sizeof(wchar_t)),
              ERROR_SUCCESS);
    RegCloseKey(raw);
    RegistryKey key(platform::kCurrentUser, place.subkey());
    // Windows hands the eight units over as they are; Wine insists on room for
    // a terminating zero and answers "more data".
    EXPECT_EQ(key.readString(u"Full", 8), runningUnderWine() ? u"" : u"abcdefgh");
    EXPECT_EQ(key.readString(u"Full", 64), u"abcdefgh");
}

}  // namespace
