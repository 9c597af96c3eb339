#include "common/src/utils/platform/RegistryKey.h"

#include "tests/common/utils/platform/TestRegistryPlace.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

using platform::RegistryKey;

// A value stored without its terminating zero, exactly filling the reader's
// buffer, must not be read past. The stored text is followed by more
// characters in memory, so that no terminating zero is taken along by the
// store, and the reader does not look at the value's type.
TEST(RegistryWin32, ValueFillingTheBufferIsReadWithoutOverrun) {
    TestRegistryPlace place;
    HKEY raw = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(place.subkey().c_str()),
                        0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr),
        ERROR_SUCCESS);
    const wchar_t text[] = L"abcdefghijklmnop";
    const std::pair<const wchar_t*, DWORD> values[] = {{L"Text", REG_SZ}, {L"Packed", REG_BINARY}};
    for (const auto& [name, type] : values) {
        ASSERT_EQ(RegSetValueExW(raw, name, 0, type, reinterpret_cast<const BYTE*>(text),
                                 8 * sizeof(wchar_t)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(raw);
    RegistryKey key(platform::kCurrentUser, place.subkey());
    for (const auto& [name, type] : values) {
        const std::u16string name16(reinterpret_cast<const char16_t*>(name));
        SCOPED_TRACE(type);
        EXPECT_EQ(key.readString(name16, 8), u"abcdefgh");
        EXPECT_EQ(key.readString(name16, 64), u"abcdefgh");
    }
}

}  // namespace
