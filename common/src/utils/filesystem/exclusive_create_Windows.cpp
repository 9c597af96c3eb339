/*
 * Creates the file with CreateFileW and turns the handle first into a C descriptor, then into a
 * stream. If a later step fails, what was opened is closed and the new file deleted.
 */
#include "common/src/utils/filesystem/exclusive_create.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

namespace vantor::filesystem {

file_handle create_new_stream(const path& p, bool text_mode, std::error_code& ec) {
    const std::wstring nativePath = p.native_wstring();
    // CREATE_NEW fails on any existing entry, a reparse point included; the
    // default security attributes keep the handle from being inherited.
    HANDLE file = ::CreateFileW(nativePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Both codes become the portable file_exists, so callers can test for it as on POSIX.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            ec = std::make_error_code(std::errc::file_exists);
        } else {
            ec = std::error_code(static_cast<int>(error), std::system_category());
        }
        return nullptr;
    }
    // From here the descriptor owns the handle, so _close() alone closes both. Closing comes
    // before DeleteFileW, which would fail while the file is open without delete sharing.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file),
                                     _O_WRONLY | (text_mode ? _O_TEXT : _O_BINARY));
    if (fd < 0) {
        ec = std::make_error_code(std::errc::too_many_files_open);
        ::CloseHandle(file);
        ::DeleteFileW(nativePath.c_str());
        return nullptr;
    }
    file_handle handle = ::_fdopen(fd, text_mode ? "w" : "wb");
    if (handle == nullptr) {
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        ::_close(fd);
        ::DeleteFileW(nativePath.c_str());
        return nullptr;
    }
    ec.clear();
    return handle;
}

}  // namespace vantor::filesystem
