/*
 * Maps registry keys onto the JSON store: an object holds no open file, only its root, subkey,
 * access and an open mark, and each read or write rebuilds the key's full path and goes to the
 * store again. The constructor decides once whether the key counts as open, and the reads and
 * writes test that mark before they touch the store. Text is turned from UTF-16 to UTF-8 on the
 * way in and back on the way out.
 */
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RegistryKey.h"
#include "common/src/utils/platform/RegistryMessages.h"
#include "common/src/utils/platform/RegistryStore_Posix.h"
#include "common/src/utils/platform/Utf16Text.h"
#include "common/src/utils/tables/NameTables.h"

namespace platform {
namespace {

// Trailing backslashes are dropped, so "Software\Vantor\" and "Software\Vantor" reach the same
// key; an empty subkey gives the root's name alone.
std::string keyPath(int root, const std::u16string& subkey) {
    std::string path(tables::registryRootName(root));
    std::string sub = utf16ToUtf8(subkey);
    while (!sub.empty() && sub.back() == '\\') {
        sub.pop_back();
    }
    if (!sub.empty()) {
        path += "\\" + sub;
    }
    return path;
}

}  // namespace

RegistryKey::RegistryKey(int root, std::u16string subkey, Access access)
    : root_(root), subkey_(std::move(subkey)), access_(access) {
    std::string path = keyPath(root_, subkey_);
    // A store that cannot be read counts as a missing key here. For ReadWrite, a write without a
    // value name makes sure that the key's object exists.
    bool open = access_ == Access::Read ? registry_store::keyExists(path).value_or(false)
                                        : registry_store::writeValue(path, std::nullopt, {});
    if (open) {
        // Serves only as a non-null mark; it is compared with null and not followed.
        handle_ = this;
    }
}

RegistryKey::~RegistryKey() = default;

bool RegistryKey::isOpen() const {
    return handle_ != nullptr;
}

std::u16string RegistryKey::readString(std::u16string_view name, std::size_t maxLength) const {
    if (handle_ == nullptr || maxLength == 0) {
        return {};
    }
    int errorNumber = 0;
    auto value = registry_store::readValue(keyPath(root_, subkey_),
                                           utf16ToUtf8(std::u16string(name)), errorNumber);
    if (!value) {
        logRegistryReadFailed(errorNumber);
        return {};
    }
    std::u16string text = utf8ToUtf16(value->data);
    text = text.substr(0, text.find(u'\0'));
    // Stored with its terminating zero, as the registry keeps strings.
    if (text.size() + 1 > maxLength) {
        // With maxLength 4, "abc" fits (3 + 1), while "abcd" is refused and reported as needing 5.
        logRegistryValueTooLong(text.size() + 1);
        return {};
    }
    return text;
}

std::optional<std::string> RegistryKey::readBinary(std::u16string_view name,
                                                   std::size_t maxBytes) const {
    if (handle_ == nullptr) {
        return std::nullopt;
    }
    int errorNumber = 0;
    auto value = registry_store::readValue(keyPath(root_, subkey_),
                                           utf16ToUtf8(std::u16string(name)), errorNumber);
    if (!value || value->data.size() > maxBytes) {
        return std::nullopt;
    }
    return value->data;
}

bool RegistryKey::writeString(std::u16string_view name, std::u16string_view value) {
    if (handle_ == nullptr || access_ != Access::ReadWrite) {
        logRegistryKeyNotWritable();
        return false;
    }
    return registry_store::writeValue(keyPath(root_, subkey_), utf16ToUtf8(std::u16string(name)),
                                      {"string", utf16ToUtf8(std::u16string(value))});
}

bool RegistryKey::writeBinary(std::u16string_view name, std::string_view bytes) {
    if (handle_ == nullptr || access_ != Access::ReadWrite) {
        logRegistryKeyNotWritable();
        return false;
    }
    return registry_store::writeValue(keyPath(root_, subkey_), utf16ToUtf8(std::u16string(name)),
                                      {"binary", std::string(bytes)});
}

}  // namespace platform
