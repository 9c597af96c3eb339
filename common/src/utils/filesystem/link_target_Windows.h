#pragma once
// Reading the target of a symbolic link or mount point from its reparse data,
// and turning it into a Win32 path text. Any thread.

#include <cstddef>
#include <string>

namespace vantor::filesystem {

struct reparse_link {
    // A mount point (junction); otherwise a symbolic link.
    bool mountPoint = false;
    // The substitute name as stored, e.g. "\??\C:\x".
    std::wstring target;
};

// False when the data is not that of a symbolic link or mount point, or is
// cut short.
bool decode_reparse_link(const unsigned char* data, std::size_t size, reparse_link& out);

// "\??\C:\x" gives "C:\x", "\??\UNC\server\share" gives "\\server\share", a
// relative target stays as it is. False when the target cannot be read as a
// Win32 path (other NT paths).
bool win32_link_target(const std::wstring& target, std::wstring& out);

}  // namespace vantor::filesystem
