/*
 * Backs RegistryKey with the Win32 registry calls: the constructor opens or creates the key, the
 * stored handle serves the later reads and writes, and the destructor closes it. A failed open
 * leaves the handle null, which is tested before the system is called. Both write methods go
 * through one helper and pass it a null handle when the key was opened for reading, so that case
 * is refused just like a key that is not open.
 */
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RegistryKey.h"
#include "common/src/utils/platform/RegistryMessages.h"
#include "common/src/utils/tables/NameTables.h"

#include <windows.h>

#include <array>
#include <vector>

namespace platform {
namespace {

HKEY rootHandle(int root) {
    // The order must follow the RegistryRoot values, since the root indexes this array directly: 2
    // gives HKEY_CURRENT_USER.
    static const std::array<HKEY, tables::kRegistryRootCount> kRoots = {
        HKEY_CLASSES_ROOT, HKEY_CURRENT_CONFIG, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    tables::registryRootName(root);  // throws std::out_of_range outside the table
    return kRoots[static_cast<std::size_t>(root)];
}

// wchar_t has 16 bits on Windows, so the units match one for one. The view's length is lost here,
// so the text must end in a zero; that is why callers holding a view copy it into a std::u16string
// first.
const wchar_t* wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

bool writeValue(void* handle, std::u16string_view name, DWORD type, const void* data,
                std::size_t size) {
    if (handle == nullptr) {
        logRegistryKeyNotWritable();
        return false;
    }
    std::u16string terminatedName(name);
    LSTATUS result = RegSetValueExW(static_cast<HKEY>(handle), wide(terminatedName), 0, type,
                                    static_cast<const BYTE*>(data), static_cast<DWORD>(size));
    if (result != ERROR_SUCCESS) {
        LOG_BREADCRUMB(Error, config) << "Failed to write registry, error " << result;
        return false;
    }
    return true;
}

}  // namespace

RegistryKey::RegistryKey(int root, std::u16string subkey, Access access)
    : root_(root), subkey_(std::move(subkey)), access_(access) {
    // Throws for a bad index before a key is opened, so nothing is left to close.
    HKEY rootKey = rootHandle(root_);
    HKEY key = nullptr;
    LSTATUS result =
        access_ == Access::Read
            ? RegOpenKeyExW(rootKey, wide(subkey_), 0, KEY_READ, &key)
            : RegCreateKeyExW(rootKey, wide(subkey_), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
    if (result == ERROR_SUCCESS) {
        handle_ = key;
    }
}

RegistryKey::~RegistryKey() {
    if (handle_ != nullptr) {
        RegCloseKey(static_cast<HKEY>(handle_));
    }
}

bool RegistryKey::isOpen() const {
    return handle_ != nullptr;
}

std::u16string RegistryKey::readString(std::u16string_view name, std::size_t maxLength) const {
    if (handle_ == nullptr || maxLength == 0) {
        return {};
    }
    std::u16string terminatedName(name);
    std::vector<wchar_t> buffer(maxLength, L'\0');
    // The call counts in bytes, not units: a maxLength of 260 goes in as 520, and on success the
    // variable comes back holding the value's own size.
    DWORD bytes = static_cast<DWORD>(maxLength * sizeof(wchar_t));
    LSTATUS result = RegQueryValueExW(static_cast<HKEY>(handle_), wide(terminatedName), nullptr,
                                      nullptr, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (result == ERROR_MORE_DATA) {
        // Rounded up to whole units, so a value of 521 bytes is reported as needing 261.
        logRegistryValueTooLong((bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t));
        return {};
    }
    if (result != ERROR_SUCCESS) {
        logRegistryReadFailed(result);
        return {};
    }
    // A value that fills the buffer exactly carries no terminating zero:
    // stop at the returned size as well as at the first zero.
    std::size_t units = std::min<std::size_t>(bytes / sizeof(wchar_t), maxLength);
    // "abc" stored with its zero comes back as 8 bytes, so units is 4 and the loop stops at length
    // 3.
    std::size_t length = 0;
    while (length < units && buffer[length] != L'\0') {
        ++length;
    }
    return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), length);
}

std::optional<std::string> RegistryKey::readBinary(std::u16string_view name,
                                                   std::size_t maxBytes) const {
    if (handle_ == nullptr) {
        return std::nullopt;
    }
    std::u16string terminatedName(name);
    std::string buffer(maxBytes, '\0');
    DWORD bytes = static_cast<DWORD>(maxBytes);
    LSTATUS result = RegQueryValueExW(static_cast<HKEY>(handle_), wide(terminatedName), nullptr,
                                      nullptr, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    // A value longer than maxBytes ends here too, as ERROR_MORE_DATA.
    if (result != ERROR_SUCCESS) {
        return std::nullopt;
    }
    buffer.resize(bytes);
    return buffer;
}

bool RegistryKey::writeString(std::u16string_view name, std::u16string_view value) {
    std::u16string terminated(value);
    // The size includes the terminating zero that REG_SZ data should carry: "abc" is stored as (3
    // + 1) * 2 = 8 bytes.
    return writeValue(access_ == Access::ReadWrite ? handle_ : nullptr, name, REG_SZ,
                      terminated.c_str(), (terminated.size() + 1) * sizeof(char16_t));
}

bool RegistryKey::writeBinary(std::u16string_view name, std::string_view bytes) {
    return writeValue(access_ == Access::ReadWrite ? handle_ : nullptr, name, REG_BINARY,
                      bytes.data(), bytes.size());
}

}  // namespace platform
