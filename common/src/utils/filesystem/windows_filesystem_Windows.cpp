#include "common/src/utils/filesystem/windows_filesystem_Windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <vector>

#include "common/src/utils/filesystem/bootstrap_probes.h"
#include "common/src/utils/filesystem/c_stream.h"
#include "common/src/utils/filesystem/exclusive_create.h"
#include "common/src/utils/filesystem/link_target_Windows.h"
#include "common/src/utils/filesystem/windows_directory_Windows.h"

namespace vantor::filesystem {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t reparse_buffer_bytes = 16384;
constexpr std::size_t max_path_chars = 260;
// Microseconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr std::uint64_t filetime_epoch_offset_us = 11644473600000000ULL;

std::error_code windowsError(DWORD error) {
    return std::error_code(static_cast<int>(error), std::system_category());
}

template <typename T>
T fail(std::error_code& ec, T result) {
    ec = windowsError(::GetLastError());
    return result;
}

bool succeed(std::error_code& ec) {
    ec.clear();
    return true;
}

bool isNotFound(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_BAD_NETPATH:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return true;
        default:
            return false;
    }
}

file_status classifyFailure(DWORD error, std::error_code& ec) {
    if (isNotFound(error)) {
        ec.clear();
        return file_status{file_type::not_found, permissions_unknown};
    }
    ec = windowsError(error);
    return file_status{file_type::status_error, permissions_unknown};
}

file_status typeFromAttributes(DWORD attributes, std::error_code& ec) {
    ec.clear();
    return file_status{
        (attributes & FILE_ATTRIBUTE_DIRECTORY) ? file_type::directory : file_type::regular,
        permissions_unknown};
}

class handle_guard {
public:
    explicit handle_guard(HANDLE handle) : handle_(handle) {}
    ~handle_guard() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    handle_guard(const handle_guard&) = delete;
    handle_guard& operator=(const handle_guard&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Reads the reparse data of the entry itself, not of what it points to.
bool readReparseData(const std::wstring& nativePath, std::vector<unsigned char>& buffer,
                     std::error_code& ec) {
    handle_guard link(
        ::CreateFileW(nativePath.c_str(), FILE_READ_EA, share_all, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!link.valid()) {
        return fail(ec, false);
    }
    buffer.assign(reparse_buffer_bytes, 0);
    DWORD returned = 0;
    if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &returned, nullptr)) {
        return fail(ec, false);
    }
    buffer.resize(returned);
    ec.clear();
    return true;
}

std::error_code notSupported() {
    return std::make_error_code(std::errc::not_supported);
}

}  // namespace

bool windows_filesystem::exists(const path& p, std::error_code& ec) {
    if (::GetFileAttributesW(p.native_wstring().c_str()) != INVALID_FILE_ATTRIBUTES) {
        return succeed(ec);
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        ec.clear();
    } else {
        ec = windowsError(error);
    }
    return false;
}

file_status windows_filesystem::status(const path& p, std::error_code& ec) {
    const std::wstring nativePath = p.native_wstring();
    DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return classifyFailure(::GetLastError(), ec);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        handle_guard target(::CreateFileW(nativePath.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!target.valid()) {
            return classifyFailure(::GetLastError(), ec);
        }
    }
    return typeFromAttributes(attributes, ec);
}

file_status windows_filesystem::symlink_status(const path& p, std::error_code& ec) {
    const std::wstring nativePath = p.native_wstring();
    DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return classifyFailure(::GetLastError(), ec);
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return typeFromAttributes(attributes, ec);
    }
    ec.clear();
    std::vector<unsigned char> buffer;
    std::error_code readError;
    file_type type = file_type::unknown;
    reparse_link link;
    if (readReparseData(nativePath, buffer, readError) &&
        decode_reparse_link(buffer.data(), buffer.size(), link)) {
        type = file_type::symlink;
    }
    return file_status{type, permissions_unknown};
}

std::uint64_t windows_filesystem::file_size(const path& p, std::error_code& ec) {
    handle_guard file(::CreateFileW(p.native_wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return fail(ec, unknown_file_size);
    }
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) {
        return fail(ec, unknown_file_size);
    }
    ec.clear();
    return static_cast<std::uint64_t>(size.QuadPart);
}

path windows_filesystem::read_symlink(const path& p, std::error_code& ec) {
    std::vector<unsigned char> buffer;
    if (!readReparseData(p.native_wstring(), buffer, ec)) {
        return path();
    }
    reparse_link link;
    if (!decode_reparse_link(buffer.data(), buffer.size(), link)) {
        ec = notSupported();
        return path();
    }
    std::wcerr << (link.mountPoint ? L"Mount point?: " : L"Symlink?: ") << link.target << L"\n";

    std::wstring win32;
    if (!win32_link_target(link.target, win32)) {
        ec = notSupported();
        return path();
    }
    ec.clear();
    return path(std::wstring_view(win32));
}

std::unique_ptr<base_directory> windows_filesystem::directory_iterator(const path& p,
                                                                       std::error_code& ec) {
    return open_windows_directory(p, ec);
}

path windows_filesystem::temp_directory_path(std::error_code& ec) {
    ec.clear();
    std::vector<wchar_t> buffer(max_path_chars);
    DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    while (length > buffer.size()) {
        buffer.resize(length);
        length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0) {
        return path::from_native("C:\\TEMP");
    }
    return path(std::wstring_view(buffer.data(), length));
}

path windows_filesystem::current_path(std::error_code& ec) {
    DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) {
        return fail(ec, path());
    }
    std::vector<wchar_t> buffer(needed + 1);
    DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) {
        return fail(ec, path());
    }
    ec.clear();
    return path(std::wstring_view(buffer.data(), length));
}

bool windows_filesystem::set_current_path(const path& p, std::error_code& ec) {
    if (!::SetCurrentDirectoryW(p.native_wstring().c_str())) {
        return fail(ec, false);
    }
    return succeed(ec);
}

path windows_filesystem::absolute(const path& p, std::error_code& ec) {
    const std::wstring nativePath = p.native_wstring();
    std::vector<wchar_t> buffer(max_path_chars);
    for (;;) {
        DWORD length = ::GetFullPathNameW(nativePath.c_str(), static_cast<DWORD>(buffer.size()),
                                          buffer.data(), nullptr);
        if (length == 0) {
            return fail(ec, path());
        }
        if (length < buffer.size()) {
            ec.clear();
            return path(std::wstring_view(buffer.data(), length));
        }
        // Too small: length is the size needed, terminating zero included.
        buffer.resize(length);
    }
}

bool windows_filesystem::create_directory(const path& p, std::error_code& ec) {
    const std::wstring nativePath = p.native_wstring();
    if (::CreateDirectoryW(nativePath.c_str(), nullptr)) {
        return succeed(ec);
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return succeed(ec);
        }
    }
    ec = windowsError(error);
    return false;
}

bool windows_filesystem::remove_directory(const path& p, std::error_code& ec) {
    if (!::RemoveDirectoryW(p.native_wstring().c_str())) {
        return fail(ec, false);
    }
    return succeed(ec);
}

bool windows_filesystem::rename(const path& from, const path& to, std::error_code& ec) {
    if (!::MoveFileExW(from.native_wstring().c_str(), to.native_wstring().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(ec, false);
    }
    return succeed(ec);
}

namespace {

bool createLink(const path& target, const path& link, DWORD kind, std::error_code& ec) {
    // Without developer mode the unprivileged flag is refused on older
    // systems; try once with it, then without.
    constexpr DWORD allow_unprivileged = 0x2;
    const std::wstring linkText = link.native_wstring();
    const std::wstring targetText = target.native_wstring();
    if (::CreateSymbolicLinkW(linkText.c_str(), targetText.c_str(), kind | allow_unprivileged) ||
        ::CreateSymbolicLinkW(linkText.c_str(), targetText.c_str(), kind)) {
        return succeed(ec);
    }
    return fail(ec, false);
}

}  // namespace

bool windows_filesystem::set_executable(const path& p, bool, std::error_code& ec) {
    // Windows runs a file by its name and keeps no execute permission; the
    // file must still be there.
    if (exists(p, ec)) {
        return true;
    }
    if (!ec) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return false;
}

bool windows_filesystem::create_symlink(const path& target, const path& link, std::error_code& ec) {
    return createLink(target, link, 0, ec);
}

bool windows_filesystem::create_directory_symlink(const path& target, const path& link,
                                                  std::error_code& ec) {
    return createLink(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY, ec);
}

file_time windows_filesystem::last_write_time(const path& p, std::error_code& ec) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(p.native_wstring().c_str(), GetFileExInfoStandard, &data)) {
        return fail(ec, file_time());
    }
    ec.clear();
    std::uint64_t filetime =
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    std::int64_t micros = static_cast<std::int64_t>(filetime / 10) -
                          static_cast<std::int64_t>(filetime_epoch_offset_us);
    return file_time(file_ticks(micros * 10));
}

file_handle windows_filesystem::open_file(const path& p, const char* mode, std::error_code& ec) {
    if (std::strchr(mode, 'x') != nullptr) {
        return create_new_stream(p, std::strchr(mode, 'b') == nullptr, ec);
    }
    const std::wstring nativePath = p.native_wstring();
    std::wstring wideMode(mode, mode + std::strlen(mode));
    // "N": not inherited, so a started game (which inherits handles for its
    // redirected output) never holds the launcher's open files.
    wideMode += L'N';
    for (;;) {
        errno = 0;
        file_handle handle = ::_wfopen(nativePath.c_str(), wideMode.c_str());
        if (handle != nullptr) {
            ec.clear();
            return handle;
        }
        int error = errno;
        if (is_retryable_errno(error)) {
            continue;
        }
        if (error == ENOENT && nativePath.size() >= max_path_chars) {
            ec = std::make_error_code(std::errc::filename_too_long);
        } else {
            ec = std::error_code(error != 0 ? error : EIO, std::generic_category());
        }
        return nullptr;
    }
}

bool windows_filesystem::close_file(file_handle& handle, std::error_code& ec) {
    return close_stream(handle, ec);
}

bool windows_filesystem::read_file(file_handle handle, std::string& out, std::size_t maxBytes,
                                   std::error_code& ec) {
    return read_stream(handle, out, maxBytes, ec);
}

bool windows_filesystem::write_file(file_handle handle, const void* data, std::size_t count,
                                    std::error_code& ec) {
    return write_stream(handle, data, count, ec);
}

bool windows_filesystem::flush_file(file_handle handle, std::error_code& ec) {
    if (handle == nullptr) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (std::fflush(handle) != 0) {
        ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
        return false;
    }
    // The C runtime's buffer is empty now; this writes the system's cache
    // for the file through to the disk.
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(handle)));
    if (file == INVALID_HANDLE_VALUE || !::FlushFileBuffers(file)) {
        return fail(ec, false);
    }
    return succeed(ec);
}

bool windows_filesystem::remove_file(const path& p, std::error_code& ec) {
    const std::wstring nativePath = p.native_wstring();
    if (::DeleteFileW(nativePath.c_str())) {
        return succeed(ec);
    }
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(nativePath.c_str());
    const DWORD directoryLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & directoryLink) == directoryLink) {
        if (::RemoveDirectoryW(nativePath.c_str())) {
            return succeed(ec);
        }
        error = ::GetLastError();
    }
    ec = windowsError(error);
    return false;
}

file_handle windows_filesystem::create_new_file(const path& p, std::error_code& ec) {
    // CREATE_NEW fails on any existing entry, a link included, so nothing
    // is ever written through one.
    return create_new_stream(p, false, ec);
}

bool windows_filesystem::create_directory_exclusive(const path& p, std::error_code& ec) {
    if (::CreateDirectoryW(p.native_wstring().c_str(), nullptr)) {
        return succeed(ec);
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        ec = std::make_error_code(std::errc::file_exists);
    } else {
        ec = windowsError(error);
    }
    return false;
}

std::int64_t windows_bootstrap_filesystem::handle_size(file_handle handle, std::error_code& ec) {
    if (handle == nullptr) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return -1;
    }
    __int64 position = ::_ftelli64(handle);
    if (position < 0 || ::_fseeki64(handle, 0, SEEK_END) != 0) {
        ec = std::error_code(errno, std::generic_category());
        return -1;
    }
    __int64 end = ::_ftelli64(handle);
    int endError = errno;
    if (::_fseeki64(handle, position, SEEK_SET) != 0 || end < 0) {
        ec = std::error_code(end < 0 ? endError : errno, std::generic_category());
        return -1;
    }
    ec.clear();
    return static_cast<std::int64_t>(end);
}

bool windows_bootstrap_filesystem::is_writable(const path& p, std::error_code& ec) {
    file_status st = status(p, ec);
    if (st.type == file_type::directory) {
        return probe_directory_writable(*this, p, ec);
    }
    errno_t result = ::_waccess_s(p.native_wstring().c_str(), 2);
    if (result != 0) {
        // Access denied and a bad argument keep their codes; anything else,
        // a missing file included, is an input/output error.
        ec = std::make_error_code(result == EACCES   ? std::errc::permission_denied
                                  : result == EINVAL ? std::errc::invalid_argument
                                                     : std::errc::io_error);
        return false;
    }
    return succeed(ec);
}

std::optional<space_info> windows_bootstrap_filesystem::space(const path& p, std::error_code& ec) {
    path volumePath;
    if (!volume_query_path(*this, p, volumePath, ec)) {
        return std::nullopt;
    }
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ULARGE_INTEGER free;
    if (!::GetDiskFreeSpaceExW(volumePath.native_wstring().c_str(), &available, &total, &free)) {
        return fail<std::optional<space_info>>(ec, std::nullopt);
    }
    ec.clear();
    return space_info{total.QuadPart, free.QuadPart, available.QuadPart};
}

}  // namespace vantor::filesystem
