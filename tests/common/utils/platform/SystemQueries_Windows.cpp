/*
 * Checks how a module's folder is cut from its path and how the product name is read from the
 * registry. The registry tests share one order: an override object writes ProductName, the test is
 * skipped if that write failed, windowsVersionName is called, and the override's destructor cleans
 * up. The key belongs to the whole machine, so other processes see the changed name while an
 * override lives.
 */
#include "common/src/utils/platform/SystemQueries.h"

#include "tests/common/utils/logging/CapturedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

namespace {

using vantor::filesystem::path;

TEST(SystemQueriesWindows, ModuleFolderKeepsTheDriveRoot) {
    EXPECT_EQ(platform::directoryOfModulePath("C:\\a\\b\\x.exe"), path::from_native("C:\\a\\b"));
    // Mixed separators give the same folder: without \x.exe, C:/a/b compares equal to C:\a\b.
    EXPECT_EQ(platform::directoryOfModulePath("C:/a/b\\x.exe"), path::from_native("C:\\a\\b"));
    EXPECT_EQ(platform::directoryOfModulePath("\\\\server\\share\\x.exe"),
              path::from_native("\\\\server\\share"));
}

// Puts a value into the system's version key for one test and restores the
// previous one afterwards; needs write access to HKEY_LOCAL_MACHINE (the
// test prefix of Wine has it).
class ProductNameOverride {
public:
    explicit ProductNameOverride(const std::wstring& value) {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WRITE, &key_) !=
            ERROR_SUCCESS) {
            // Null tells the destructor that there is nothing to restore or close; set_ stays
            // false, so active() makes the test skip.
            key_ = nullptr;
            return;
        }
        std::wstring previous(4096, L'\0');
        DWORD bytes = static_cast<DWORD>(previous.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key_, L"ProductName", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(previous.data()), &bytes) == ERROR_SUCCESS) {
            // bytes went in as the buffer's capacity and came out as the size of the stored data.
            // A stored terminator is part of that size and stays in the string, so the destructor
            // writes back the same length.
            previous.resize(bytes / sizeof(wchar_t));
            previous_ = previous;
        }
        set_ = set(value);
    }
    ~ProductNameOverride() {
        if (key_ == nullptr) {
            return;
        }
        if (previous_) {
            RegSetValueExW(key_, L"ProductName", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(previous_->data()),
                           static_cast<DWORD>(previous_->size() * sizeof(wchar_t)));
        } else {
            RegDeleteValueW(key_, L"ProductName");
        }
        RegCloseKey(key_);
    }
    // A copy would restore the value and close the key a second time.
    ProductNameOverride(const ProductNameOverride&) = delete;
    ProductNameOverride& operator=(const ProductNameOverride&) = delete;
    bool active() const { return set_; }

private:
    static constexpr const wchar_t* kKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

    bool set(const std::wstring& value) {
        // The registry counts REG_SZ data in bytes and expects the terminating null to be
        // included, hence size() + 1.
        return RegSetValueExW(
                   key_, L"ProductName", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }

    HKEY key_ = nullptr;
    std::optional<std::wstring> previous_;
    bool set_ = false;
};

TEST(SystemQueriesWindows, ProductNameLongerThanTheBufferIsUnknownAndLogged) {
    // 1100 characters and the terminator make the 1101 elements named in the expected log line.
    ProductNameOverride longName(std::wstring(1100, L'W'));
    if (!longName.active()) {
        GTEST_SKIP() << "no write access to the system's version key";
    }
    CapturedLines log;
    EXPECT_EQ(platform::windowsVersionName(), "Windows unknown version");
    // ElementsAre with a single matcher also demands that no second line was logged.
    EXPECT_THAT(log.lines(),
                ::testing::ElementsAre(::testing::EndsWith(
                    "Failed to read the whole string from the registry, increase buffer to fit a "
                    "minimum of 1101 elements")));
}

TEST(SystemQueriesWindows, ProductNameIsReadFromTheVersionKey) {
    ProductNameOverride name(L"Windows 10 Pro \u00e9");
    if (!name.active()) {
        GTEST_SKIP() << "no write access to the system's version key";
    }
    // The registry holds UTF-16 and the answer is UTF-8, so U+00E9 comes back as the two bytes C3
    // A9.
    EXPECT_EQ(platform::windowsVersionName(), "Windows 10 Pro \xc3\xa9");
}

}  // namespace
