#pragma once
// base_filesystem: the one interface through which all file access goes, so
// that a different implementation can be put in its place. Every operation
// reports failure through its last argument, a std::error_code, and never
// throws for a file-system failure (invalid UTF-8/UTF-16 text in a path raises
// the UTF library's conversion error). An operation an implementation does not
// provide fails with std::errc::not_supported.
//
// Implementations hold no state of their own: any thread may call them; the
// caller serialises work on one file handle. A handle returned by open_file is
// owned by the caller until close_file.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "common/src/utils/filesystem/base_directory.h"
#include "common/src/utils/filesystem/file_status.h"
#include "common/src/utils/filesystem/path.h"

namespace vantor::filesystem {

// 100-ns ticks since 1970-01-01 00:00 UTC (microsecond precision on Windows).
using file_ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
using file_time = std::chrono::time_point<std::chrono::system_clock, file_ticks>;

using file_handle = std::FILE*;

inline constexpr std::uint64_t unknown_file_size = ~std::uint64_t{0};

// What symlink_details() learns about one entry, not following a link: its
// status and, for a regular file, its size and last-write time, each with the
// error that its own query (file_size, last_write_time) would have given.
struct entry_details {
    file_status status;
    std::uint64_t size = unknown_file_size;
    std::error_code size_error;
    file_time last_write{};
    std::error_code last_write_error;
};

// How write_file_atomic names and writes its temporary file. The temporary
// file is always created new under a name of its own: "<name>.", twelve
// random hexadecimal digits, then the suffix ("data.bin.3fa09c1e5b7d.tmp"),
// so it never opens, replaces or removes a file that someone else wrote
// there, such as a file of a release that happens to be named like it.
struct atomic_write_options {
    // Ends the temporary file's name beside the target.
    // Files whose format names their own suffix ("_tmp", ".unpacking") pass it.
    std::string_view temporary_suffix = ".tmp";
    // Begins the temporary file's name in place of the target's name, for
    // formats whose temporary file has a name of its own; no suffix follows
    // the random digits then.
    std::string_view temporary_name = {};
    // Text mode ("w" instead of "wb"): on Windows each "\n" is written as
    // "\r\n", as load_file reads it back.
    bool text_mode = false;
};

struct space_info {
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
    std::uint64_t available = 0;
};

class base_filesystem {
public:
    virtual ~base_filesystem();

    // False without an error for a path that is not there.
    virtual bool exists(const path& p, std::error_code& ec);
    // Follows links. A missing path is file_type::not_found with the error cleared.
    virtual file_status status(const path& p, std::error_code& ec);
    // Does not follow a link: the entry itself.
    virtual file_status symlink_status(const path& p, std::error_code& ec);
    // symlink_status() and, for a regular file, file_size() and
    // last_write_time() in one call; ec is the status's error. The default
    // asks those operations in that order (the time only after a known size);
    // implementations whose single status query answers all of it replace it.
    virtual entry_details symlink_details(const path& p, std::error_code& ec);
    // symlink_details(entry) for an entry of a listing that this filesystem's
    // directory_iterator() opened, `name` being the entry's name in it. A
    // filesystem may ask relative to the open listing instead of resolving
    // every folder of the path again; the default asks symlink_details().
    virtual entry_details symlink_details_in(base_directory& listing, const std::string& name,
                                             const path& entry, std::error_code& ec);
    // Size of an open stream, its position kept; -1 on failure. Bootstrap
    // and updater variants only.
    virtual std::int64_t handle_size(file_handle handle, std::error_code& ec);
    // unknown_file_size on failure.
    virtual std::uint64_t file_size(const path& p, std::error_code& ec);
    virtual path read_symlink(const path& p, std::error_code& ec);
    // Bootstrap and updater variants only.
    virtual bool is_writable(const path& p, std::error_code& ec);
    // Null on failure.
    virtual std::unique_ptr<base_directory> directory_iterator(const path& p, std::error_code& ec);
    // Of the volume holding p (or its nearest existing parent). Bootstrap and
    // updater variants only.
    virtual std::optional<space_info> space(const path& p, std::error_code& ec);
    virtual path temp_directory_path(std::error_code& ec);
    virtual path current_path(std::error_code& ec);
    virtual bool set_current_path(const path& p, std::error_code& ec);
    // Lexical: joined onto the current directory, "." and ".." resolved.
    virtual path absolute(const path& p, std::error_code& ec);
    // True when a directory is there afterwards (an existing one included);
    // an existing entry of another kind is an error.
    virtual bool create_directory(const path& p, std::error_code& ec);
    virtual bool remove_directory(const path& p, std::error_code& ec);
    // Replaces an existing target; the data is on disk when it returns.
    virtual bool rename(const path& from, const path& to, std::error_code& ec);
    virtual bool create_symlink(const path& target, const path& link, std::error_code& ec);
    // Writes a complete copy to a new temporary file beside the target
    // (atomic_write_options) and renames it over the target
    // (an atomic_file), so the target is never left partial. The flag is not
    // read.
    virtual bool copy_file(const path& from, const path& to, bool overwrite, std::error_code& ec);
    // Gives or takes the execute permission (to whoever may read the file)
    // where the platform keeps one; where it keeps none, succeeds unchanged.
    virtual bool set_executable(const path& p, bool executable, std::error_code& ec);
    virtual bool create_directory_symlink(const path& target, const path& link,
                                          std::error_code& ec);
    virtual file_time last_write_time(const path& p, std::error_code& ec);
    // A C runtime stream, mode as for fopen; null on failure. With "x" ("wbx",
    // "wx") the file is created new: any entry of that name, a link included
    // (never followed), fails it with std::errc::file_exists.
    virtual file_handle open_file(const path& p, const char* mode, std::error_code& ec);
    // The handle is null afterwards, whatever the outcome.
    virtual bool close_file(file_handle& handle, std::error_code& ec);
    // Replaces out with up to maxBytes bytes; empty at the end of the file.
    virtual bool read_file(file_handle handle, std::string& out, std::size_t maxBytes,
                           std::error_code& ec);
    // Reads the whole file from start to end in pieces of at most
    // buffer.size() bytes, each handed to `consume`, which must not keep it;
    // false when the file cannot be opened or read to its end. The default
    // goes through open_file() and read_file(); an implementation that can
    // read straight into the caller's buffer replaces it, so that reading
    // many files neither allocates nor fills a buffer for each.
    virtual bool read_through(const path& p, std::span<char> buffer,
                              const std::function<void(std::string_view)>& consume,
                              std::error_code& ec);
    // Writes all bytes or fails.
    virtual bool write_file(file_handle handle, const void* data, std::size_t count,
                            std::error_code& ec);
    // Writes the stream's buffered bytes and makes the file's data durable
    // (fsync on Linux; the buffers flushed through to the disk on Windows).
    virtual bool flush_file(file_handle handle, std::error_code& ec);
    virtual bool remove_file(const path& p, std::error_code& ec);
    // Creates a new directory that nobody else can have opened: an existing
    // entry of that name fails with std::errc::file_exists. Owner-only where
    // the platform has owner permissions.
    virtual bool create_directory_exclusive(const path& p, std::error_code& ec);
    // Opens a new file for binary writing that did not exist before, never
    // through a link: an existing entry of that name, a link or a dangling
    // link included, fails with std::errc::file_exists, and so does a folder
    // of the path that is a link in its last step. Owner-only where the
    // platform has owner permissions. The handle is the caller's, as for
    // open_file.
    virtual file_handle create_new_file(const path& p, std::error_code& ec);

    // Composite operations, written once on the interface above.

    // A rooted path unchanged; else joined onto absolute(base).
    path absolute(const path& p, const path& base, std::error_code& ec);
    // Absolute, "." and ".." resolved, every link followed.
    path canonical(const path& p, std::error_code& ec);
    // canonical() of the longest existing head with the rest appended; the
    // empty path on failure (ec is never written).
    path weakly_canonical(const path& p, std::error_code& ec);
    bool create_directories(const path& p, std::error_code& ec);
    // Removes a file or link; a missing path counts as removed.
    bool remove(const path& p, std::error_code& ec);
    // Removes a tree without following links; goes on past entries that
    // cannot be removed and reports the first error.
    bool remove_all(const path& p, std::error_code& ec);
    // Replaces the target with exactly `contents`, never leaving it partial:
    // writes a new temporary file beside it (atomic_write_options), flushes
    // it to the disk, renames it
    // over the target (the rename is itself durable: the folder is synced on
    // Linux, the move is write-through on Windows). A failure at any step
    // removes the temporary file and leaves the target as it was; ec holds
    // the first failure. The target's folder must exist.
    bool write_file_atomic(const path& target, std::string_view contents, std::error_code& ec,
                           const atomic_write_options& options = {});

protected:
    // remove_all() after its missing/not-a-directory checks: p is a directory.
    // Implementations with race-free directory handles replace it.
    virtual bool remove_directory_tree(const path& p, std::error_code& ec);
    // The last step of a tree removal: the emptied directory itself. Keeps a
    // first error already in ec.
    bool remove_emptied_directory(const path& p, bool contentsRemoved, std::error_code& ec);
};

// Reads the whole file in text mode; out is left untouched when the file is
// not there. Line ends read the same on every platform ("\r\n" gives "\n").
std::error_code load_file(base_filesystem& fs, const path& p, std::string& out);

// Creates or truncates the file in place and writes the text (no temporary
// file: a failure can leave it truncated). Files that must never be left
// partial go through base_filesystem::write_file_atomic.
std::error_code save_file(base_filesystem& fs, const path& p, std::string_view text);

}  // namespace vantor::filesystem
