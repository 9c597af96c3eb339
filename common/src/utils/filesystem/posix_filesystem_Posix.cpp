/*
 * Answers file-system queries and makes changes through POSIX calls on the native text of a path,
 * reporting system failures through an error code. Small helpers turn errno into that code, so
 * they have to run before another call can change it. A missing entry is an ordinary answer for
 * the existence and status queries, but a failure for operations that need the entry. Tree removal
 * and the creation of new files work relative to open directory descriptors, while plain stream
 * reads, writes and closes go to shared stream helpers.
 */
#include "common/src/utils/filesystem/posix_filesystem_Posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/src/utils/filesystem/bootstrap_probes.h"
#include "common/src/utils/filesystem/c_stream.h"
#include "common/src/utils/filesystem/exclusive_create.h"
#include "common/src/utils/filesystem/posix_directory_Posix.h"

namespace vantor::filesystem {
namespace {

std::error_code lastError() {
    return std::error_code(errno, std::system_category());
}

// Reads errno, so no other system call may come between the failure and this one. Handing back the
// given result lets a caller set the error and return in one statement.
template <typename T>
T fail(std::error_code& ec, T result) {
    ec = lastError();
    return result;
}

bool succeed(std::error_code& ec) {
    ec.clear();
    return true;
}

// A missing entry or a missing folder on the way to it.
bool isNotFound(int error) {
    return error == ENOENT || error == ENOTDIR;
}

file_type typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return file_type::regular;
    }
    if (S_ISDIR(mode)) {
        return file_type::directory;
    }
    if (S_ISLNK(mode)) {
        return file_type::symlink;
    }
    return file_type::unknown;
}

// Expects rc and errno straight from a stat call; st is read only when rc is 0. Absence clears ec
// and gives not_found, while a failed query such as EACCES sets ec and gives status_error.
file_status statusFrom(int rc, const struct stat& st, std::error_code& ec) {
    if (rc != 0) {
        if (isNotFound(errno)) {
            ec.clear();
            return file_status{file_type::not_found, permissions_unknown};
        }
        return fail(ec, file_status{file_type::status_error, permissions_unknown});
    }
    ec.clear();
    // Unlike Windows, the mode bits are known here; the component scan needs
    // them to tell executable files from others.
    return file_status{typeOf(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777)};
}

// Makes the data of a file or folder durable; other entries (links, fifos,
// devices) are left to the rename itself: opening a fifo would wait for a
// writer, and opening a device can act on it. O_NONBLOCK keeps an entry
// swapped for a fifo since the check from blocking the open.
void flushEntry(const std::string& nativePath, int extraFlags) {
    struct stat st {};
    if (::lstat(nativePath.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return;
    }
    int fd =
        ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | extraFlags);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes everything inside the directory open as dirFd; goes on past what
// cannot be removed and keeps the first error.
bool removeContents(int dirFd, std::error_code& ec) {
    // The listing owns dirFd from here on, and adopt closes it even on failure, so the caller must
    // not close it. A successful adopt also clears ec, which noteFailure needs to recognise the
    // first error.
    std::unique_ptr<posix_directory> listing = posix_directory::adopt(dirFd, ec);
    if (listing == nullptr) {
        return false;
    }
    bool result = true;
    auto noteFailure = [&](std::error_code error) {
        result = false;
        if (!ec) {
            ec = error;
        }
    };
    std::error_code listingError;
    std::string name;
    while (listing->next(listingError, name)) {
        struct stat st {};
        // Looks at the link itself, so a link to a folder is unlinked below and its target is
        // never entered. An entry that vanished since it was listed is already gone and does not
        // count as a failure.
        if (::fstatat(listing->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                noteFailure(lastError());
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // The flags make this fail if the entry was swapped for a link or a file after the
            // check. Every nesting level keeps its own descriptor open until its contents are
            // done.
            int childFd = ::openat(listing->fd(), name.c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                noteFailure(lastError());
                continue;
            }
            std::error_code childError;
            if (!removeContents(childFd, childError)) {
                noteFailure(childError);
            }
            // Tried even after a failure inside the child; the folder may then report that it is
            // not empty, but ec keeps the earlier error.
            if (::unlinkat(listing->fd(), name.c_str(), AT_REMOVEDIR) != 0) {
                noteFailure(lastError());
            }
        } else if (::unlinkat(listing->fd(), name.c_str(), 0) != 0) {
            noteFailure(lastError());
        }
    }
    if (listingError) {
        noteFailure(listingError);
    }
    return result;
}

std::int64_t ticksOf(const struct timespec& time) {
    // One tick is 100 ns. For 2 s and 500'000'250 ns the result is 20'000'000 + 5'000'002 =
    // 25'000'002, and the last 50 ns are dropped.
    return static_cast<std::int64_t>(time.tv_sec) * 10'000'000 + time.tv_nsec / 100;
}

}  // namespace

bool posix_filesystem::exists(const path& p, std::error_code& ec) {
    struct stat st {};
    // lstat lets a link with a missing target count as existing, while status() gives not_found
    // for it. False with a clear ec means absent; false with ec set means the question could not
    // be answered.
    if (::lstat(p.native().c_str(), &st) == 0) {
        return succeed(ec);
    }
    if (isNotFound(errno)) {
        ec.clear();
        return false;
    }
    return fail(ec, false);
}

file_status posix_filesystem::status(const path& p, std::error_code& ec) {
    struct stat st {};
    int rc = ::stat(p.native().c_str(), &st);
    return statusFrom(rc, st, ec);
}

file_status posix_filesystem::symlink_status(const path& p, std::error_code& ec) {
    struct stat st {};
    int rc = ::lstat(p.native().c_str(), &st);
    return statusFrom(rc, st, ec);
}

namespace {

entry_details detailsFrom(int rc, const struct stat& st, std::error_code& ec) {
    entry_details details;
    details.status = statusFrom(rc, st, ec);
    // Links, folders and failed queries keep the default size and time, so callers must look at
    // the type before using them.
    if (details.status.type == file_type::regular) {
        // Of a regular file, stat (which file_size and last_write_time use)
        // and lstat describe the same inode.
        details.size = static_cast<std::uint64_t>(st.st_size);
        details.last_write = file_time(file_ticks(ticksOf(st.st_mtim)));
    }
    return details;
}

}  // namespace

entry_details posix_filesystem::symlink_details(const path& p, std::error_code& ec) {
    struct stat st {};
    const int rc = ::lstat(p.native().c_str(), &st);
    return detailsFrom(rc, st, ec);
}

entry_details posix_filesystem::symlink_details_in(base_directory& listing, const std::string& name,
                                                   const path& entry, std::error_code& ec) {
    auto* own = dynamic_cast<posix_directory*>(&listing);
    // The descriptor route needs a listing of this class and a plain name, because a slash could
    // lead out of the listed folder. Other input is looked up by its full path. The descriptor
    // ties the answer to the listed folder even if that folder is renamed meanwhile.
    if (own == nullptr || name.empty() || name.find('/') != std::string::npos) {
        return symlink_details(entry, ec);
    }
    struct stat st {};
    const int rc = ::fstatat(own->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return detailsFrom(rc, st, ec);
}

std::uint64_t posix_filesystem::file_size(const path& p, std::error_code& ec) {
    struct stat st {};
    if (::stat(p.native().c_str(), &st) != 0) {
        return fail(ec, unknown_file_size);
    }
    if (S_ISDIR(st.st_mode)) {
        ec = std::make_error_code(std::errc::is_a_directory);
        return unknown_file_size;
    }
    ec.clear();
    return static_cast<std::uint64_t>(st.st_size);
}

path posix_filesystem::read_symlink(const path& p, std::error_code& ec) {
    const std::string linkPath = p.native();
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink(linkPath.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return fail(ec, path());
        }
        // readlink does not report truncation, so a result that fills the buffer may be cut off. A
        // target of exactly 256 bytes is read again with 512; only a shorter result is known to be
        // whole.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            ec.clear();
            return path::from_native(
                std::string_view(buffer.data(), static_cast<std::size_t>(length)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::unique_ptr<base_directory> posix_filesystem::directory_iterator(const path& p,
                                                                     std::error_code& ec) {
    return posix_directory::open(p, ec);
}

path posix_filesystem::temp_directory_path(std::error_code& ec) {
    ec.clear();
    const char* fromEnvironment = std::getenv("TMPDIR");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return path::from_native(fromEnvironment);
    }
    return path::from_native("/tmp");
}

path posix_filesystem::current_path(std::error_code& ec) {
    std::vector<char> buffer(256);
    // ERANGE means the buffer is too small, so it grows from 256 to 512, 1024 and on until the
    // text and its closing zero fit.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return fail(ec, path());
        }
        buffer.resize(buffer.size() * 2);
    }
    ec.clear();
    return path::from_native(buffer.data());
}

bool posix_filesystem::set_current_path(const path& p, std::error_code& ec) {
    if (::chdir(p.native().c_str()) != 0) {
        return fail(ec, false);
    }
    return succeed(ec);
}

path posix_filesystem::absolute(const path& p, std::error_code& ec) {
    if (p.is_absolute()) {
        ec.clear();
        // Re-read so that a root taken from the generic form ("/tmp" as the
        // root "tmp") becomes an ordinary first folder that ".." can leave.
        return path::from_native(p.native()).lexically_normal();
    }
    path current = current_path(ec);
    if (ec) {
        return path();
    }
    return (current / p).lexically_normal();
}

bool posix_filesystem::create_directory(const path& p, std::error_code& ec) {
    const std::string nativePath = p.native();
    if (::mkdir(nativePath.c_str(), 0777) == 0) {
        return succeed(ec);
    }
    // Saved because stat may overwrite errno. An existing folder counts as success, also through a
    // link, since stat follows it; a file of that name gives the original EEXIST.
    int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return succeed(ec);
    }
    ec = std::error_code(error, std::system_category());
    return false;
}

bool posix_filesystem::remove_directory(const path& p, std::error_code& ec) {
    if (::rmdir(p.native().c_str()) != 0) {
        return fail(ec, false);
    }
    return succeed(ec);
}

bool posix_filesystem::rename(const path& from, const path& to, std::error_code& ec) {
    const std::string source = from.native();
    const std::string target = to.native();
    // The source is flushed first, since a crash after the rename could otherwise leave the new
    // name on incomplete data. The target's folder comes after the rename because its changed
    // entry does not exist earlier. A failed flush does not change the result.
    flushEntry(source, 0);
    if (::rename(source.c_str(), target.c_str()) != 0) {
        return fail(ec, false);
    }
    flushEntry(to.parent_path().native(), O_DIRECTORY);
    return succeed(ec);
}

bool posix_filesystem::set_executable(const path& p, bool executable, std::error_code& ec) {
    const std::string nativePath = p.native();
    struct stat st {};
    if (::stat(nativePath.c_str(), &st) != 0) {
        return fail(ec, false);
    }
    // Execute follows read: whoever may read the file may run it.
    const mode_t readBits = st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Each execute bit lies two places below its read bit. Mode 0640 has read bits 0440, which
    // give 0110, so switching on yields 0750 and switching off leaves 0640.
    const mode_t executeBits = readBits >> 2;
    mode_t mode = st.st_mode & 07777 & ~mode_t(S_IXUSR | S_IXGRP | S_IXOTH);
    if (executable) {
        mode |= executeBits;
    }
    if (::chmod(nativePath.c_str(), mode) != 0) {
        return fail(ec, false);
    }
    return succeed(ec);
}

bool posix_filesystem::create_symlink(const path& target, const path& link, std::error_code& ec) {
    // The target is stored as text and not checked, so a link to a missing entry succeeds. A
    // relative target is later resolved from the link's folder, not from the current directory.
    if (::symlink(target.native().c_str(), link.native().c_str()) != 0) {
        return fail(ec, false);
    }
    return succeed(ec);
}

bool posix_filesystem::create_directory_symlink(const path& target, const path& link,
                                                std::error_code& ec) {
    return create_symlink(target, link, ec);
}

file_time posix_filesystem::last_write_time(const path& p, std::error_code& ec) {
    struct stat st {};
    if (::stat(p.native().c_str(), &st) != 0) {
        return fail(ec, file_time());
    }
    ec.clear();
    return file_time(file_ticks(ticksOf(st.st_mtim)));
}

file_handle posix_filesystem::open_file(const path& p, const char* mode, std::error_code& ec) {
    // Exclusive modes take a separate route that receives only whether the stream is text, meaning
    // no 'b' in the mode; the other letters are not passed on.
    if (std::strchr(mode, 'x') != nullptr) {
        return create_new_stream(p, std::strchr(mode, 'b') == nullptr, ec);
    }
    const std::string nativePath = p.native();
    // glibc's "e": the descriptor is close-on-exec, so a started game or
    // other child never inherits the launcher's open files.
    const std::string closeOnExecMode = std::string(mode) + "e";
    for (;;) {
        // Cleared so that a failure which sets no errno shows as 0 and can be turned into EIO
        // instead of reporting a stale error.
        errno = 0;
        file_handle handle = std::fopen(nativePath.c_str(), closeOnExecMode.c_str());
        if (handle != nullptr) {
            ec.clear();
            return handle;
        }
        int error = errno;
        if (!is_retryable_errno(error)) {
            ec = std::error_code(error != 0 ? error : EIO, std::generic_category());
            return nullptr;
        }
    }
}

bool posix_filesystem::close_file(file_handle& handle, std::error_code& ec) {
    return close_stream(handle, ec);
}

bool posix_filesystem::read_through(const path& p, std::span<char> buffer,
                                    const std::function<void(std::string_view)>& consume,
                                    std::error_code& ec) {
    const std::string nativePath = p.native();
    int fd = -1;
    for (;;) {
        errno = 0;
        fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            break;
        }
        const int error = errno;
        if (!is_retryable_errno(error)) {
            ec = std::error_code(error != 0 ? error : EIO, std::generic_category());
            return false;
        }
    }
    for (;;) {
        // A read may return less than the buffer holds, so only 0 marks the end of the file.
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            ec = std::error_code(errno, std::generic_category());
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        // The view points into the caller's buffer, which the next read overwrites, so consume
        // must copy what it wants to keep. Pieces already passed on are not taken back if a later
        // read fails.
        consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    ec.clear();
    return true;
}

bool posix_filesystem::read_file(file_handle handle, std::string& out, std::size_t maxBytes,
                                 std::error_code& ec) {
    return read_stream(handle, out, maxBytes, ec);
}

bool posix_filesystem::write_file(file_handle handle, const void* data, std::size_t count,
                                  std::error_code& ec) {
    return write_stream(handle, data, count, ec);
}

bool posix_filesystem::flush_file(file_handle handle, std::error_code& ec) {
    if (handle == nullptr) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // fflush hands the stream's own buffer to the kernel before fsync pushes it to storage; in the
    // other order those bytes would miss the sync.
    if (std::fflush(handle) != 0) {
        return fail(ec, false);
    }
    while (::fsync(::fileno(handle)) != 0) {
        if (errno != EINTR) {
            return fail(ec, false);
        }
    }
    return succeed(ec);
}

bool posix_filesystem::remove_file(const path& p, std::error_code& ec) {
    if (::unlink(p.native().c_str()) != 0) {
        return fail(ec, false);
    }
    return succeed(ec);
}

bool posix_filesystem::create_directory_exclusive(const path& p, std::error_code& ec) {
    // Unlike create_directory, an existing folder is a failure here, so success proves that this
    // call made it. Mode 0700 gives access to the owner alone.
    if (::mkdir(p.native().c_str(), 0700) != 0) {
        return fail(ec, false);
    }
    return succeed(ec);
}

file_handle posix_filesystem::create_new_file(const path& p, std::error_code& ec) {
    const std::string folder = p.parent_path().native();
    const std::string name = p.filename();
    // Relative to the folder's own descriptor, so a folder of the path that
    // is swapped for a link after this open cannot redirect the file.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        // A link there gives ELOOP or ENOTDIR, whichever the kernel checks first.
        const int error = errno;
        struct stat st {};
        const bool linked = (error == ELOOP || error == ENOTDIR) &&
                            ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        // A linked parent folder is reported as file_exists; a parent that is really a file keeps
        // its ENOTDIR.
        ec = linked ? std::make_error_code(std::errc::file_exists)
                    : std::error_code(error, std::system_category());
        return nullptr;
    }
    int fd = -1;
    do {
        // O_EXCL makes any existing entry fail, even a link without a target, so a successful open
        // is always a new, empty file.
        fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    } while (fd < 0 && errno == EINTR);
    const int openError = errno;
    ::close(folderFd);
    if (fd < 0) {
        ec = std::error_code(openError, std::system_category());
        return nullptr;
    }
    // On success the stream owns fd and closes it with itself; only the failure branch closes it
    // directly.
    file_handle handle = ::fdopen(fd, "wb");
    if (handle == nullptr) {
        ec = lastError();
        ::close(fd);
        return nullptr;
    }
    ec.clear();
    return handle;
}

bool posix_filesystem::remove_directory_tree(const path& p, std::error_code& ec) {
    int fd = ::open(p.native().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return fail(ec, false);
    }
    // removeContents takes over fd, which is why it is not closed here. On failure the tree may be
    // partly emptied, and ec holds the first error for the last step.
    bool contentsRemoved = removeContents(fd, ec);
    return remove_emptied_directory(p, contentsRemoved, ec);
}

std::int64_t posix_bootstrap_filesystem::handle_size(file_handle handle, std::error_code& ec) {
    if (handle == nullptr) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return -1;
    }
    // Measures by seeking to the end and back, so a pipe gives -1. At offset 10 of a 500-byte file
    // the result is 500 and the next read still starts at 10.
    off_t position = ::ftello(handle);
    if (position < 0 || ::fseeko(handle, 0, SEEK_END) != 0) {
        ec = std::error_code(errno, std::generic_category());
        return -1;
    }
    off_t end = ::ftello(handle);
    // Saved because the seek back, which runs even when ftello failed, may overwrite errno.
    int endError = errno;
    if (::fseeko(handle, position, SEEK_SET) != 0 || end < 0) {
        ec = std::error_code(end < 0 ? endError : errno, std::generic_category());
        return -1;
    }
    ec.clear();
    return static_cast<std::int64_t>(end);
}

bool posix_bootstrap_filesystem::is_writable(const path& p, std::error_code& ec) {
    // An error from status() is not final: anything but a folder goes on to access(), which
    // decides ec anew.
    file_status st = status(p, ec);
    if (st.type == file_type::directory) {
        return probe_directory_writable(*this, p, ec);
    }
    if (::access(p.native().c_str(), W_OK) != 0) {
        // The three answers of the Windows sibling: a refusal, a bad
        // argument, and an input/output error for anything else (a missing
        // file included), so that callers see one set of codes.
        const int error = errno;
        ec = std::make_error_code(error == EACCES || error == EPERM || error == EROFS
                                      ? std::errc::permission_denied
                                  : error == EINVAL ? std::errc::invalid_argument
                                                    : std::errc::io_error);
        return false;
    }
    return succeed(ec);
}

std::optional<space_info> posix_bootstrap_filesystem::space(const path& p, std::error_code& ec) {
    path volumePath;
    if (!volume_query_path(*this, p, volumePath, ec)) {
        return std::nullopt;
    }
    struct statvfs vfs {};
    if (::statvfs(volumePath.native().c_str(), &vfs) != 0) {
        return fail<std::optional<space_info>>(ec, std::nullopt);
    }
    ec.clear();
    // Block counts are in units of f_frsize: 1000 blocks of 4096 give 4'096'000 bytes. The 64-bit
    // unit also widens the products. f_bfree includes blocks reserved for privileged users,
    // f_bavail does not.
    const std::uint64_t unit = vfs.f_frsize;
    return space_info{vfs.f_blocks * unit, vfs.f_bfree * unit, vfs.f_bavail * unit};
}

}  // namespace vantor::filesystem
