#include "common/src/utils/filesystem/link_target_Windows.h"

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <iostream>

namespace vantor::filesystem {
namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The documented layout of the reparse data of links and mount points
// (winnt.h declares it only in the driver kit): tag, data length, reserved,
// then four name fields (byte offsets and lengths into the path buffer),
// then, for symbolic links only, a flags field; then the path buffer.
constexpr std::size_t header_bytes = 8;
constexpr std::size_t name_fields_bytes = 8;
constexpr std::size_t symlink_flags_bytes = 4;

template <typename T>
T readAt(const unsigned char* data, std::size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

}  // namespace

bool decode_reparse_link(const unsigned char* data, std::size_t size, reparse_link& out) {
    if (size < header_bytes + name_fields_bytes) {
        return false;
    }
    const ULONG tag = readAt<ULONG>(data, 0);
    std::size_t pathBuffer = header_bytes + name_fields_bytes;
    if (tag == IO_REPARSE_TAG_SYMLINK) {
        pathBuffer += symlink_flags_bytes;
        out.mountPoint = false;
    } else if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
        out.mountPoint = true;
    } else {
        return false;
    }
    const std::size_t offset = readAt<USHORT>(data, header_bytes);
    const std::size_t length = readAt<USHORT>(data, header_bytes + 2);
    const std::size_t start = pathBuffer + offset;
    if (start > size || length > size - start) {
        return false;
    }
    out.target.assign(length / sizeof(wchar_t), L'\0');
    std::memcpy(out.target.data(), data + start, out.target.size() * sizeof(wchar_t));
    return true;
}

bool win32_link_target(const std::wstring& target, std::wstring& out) {
    if (!startsWith(target, L"\\??\\") && !startsWith(target, L"\\\\?\\")) {
        if (!target.empty() && target[0] == L'\\') {
            std::wcerr << L"We do not understand this absolute NT path : " << target << L"\n";
            return false;
        }
        out = target;
        return true;
    }
    if (target.size() < 6) {
        return false;
    }
    std::wstring rest = target.substr(4);
    if (std::iswalpha(rest[0]) && rest[1] == L':') {
        out = rest;
        return true;
    }
    if (rest.size() >= 4 && std::towupper(rest[0]) == L'U' && std::towupper(rest[1]) == L'N' &&
        std::towupper(rest[2]) == L'C' && rest[3] == L'\\') {
        out = L"\\\\" + rest.substr(4);
        return true;
    }
    return false;
}

}  // namespace vantor::filesystem
