#pragma once
// base_filesystem on the POSIX system calls, for Linux. Holds no state: any
// thread may call it; the caller serialises work on one file handle.

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

class posix_filesystem : public base_filesystem {
public:
    using base_filesystem::absolute;

    bool exists(const path& p, std::error_code& ec) override;
    file_status status(const path& p, std::error_code& ec) override;
    file_status symlink_status(const path& p, std::error_code& ec) override;
    // One lstat answers the status, the size and the last-write time.
    entry_details symlink_details(const path& p, std::error_code& ec) override;
    // fstatat on the listing's descriptor; a subclass that replaces
    // symlink_details() replaces this too, or its walks would bypass it.
    entry_details symlink_details_in(base_directory& listing, const std::string& name,
                                     const path& entry, std::error_code& ec) override;
    std::uint64_t file_size(const path& p, std::error_code& ec) override;
    path read_symlink(const path& p, std::error_code& ec) override;
    std::unique_ptr<base_directory> directory_iterator(const path& p, std::error_code& ec) override;
    path temp_directory_path(std::error_code& ec) override;
    path current_path(std::error_code& ec) override;
    bool set_current_path(const path& p, std::error_code& ec) override;
    path absolute(const path& p, std::error_code& ec) override;
    bool create_directory(const path& p, std::error_code& ec) override;
    bool remove_directory(const path& p, std::error_code& ec) override;
    // Flushes the file's data and, after the rename, the target's directory,
    // so that the result is on disk like a write-through move.
    bool rename(const path& from, const path& to, std::error_code& ec) override;
    bool create_symlink(const path& target, const path& link, std::error_code& ec) override;
    bool set_executable(const path& p, bool executable, std::error_code& ec) override;
    bool create_directory_symlink(const path& target, const path& link,
                                  std::error_code& ec) override;
    file_time last_write_time(const path& p, std::error_code& ec) override;
    file_handle open_file(const path& p, const char* mode, std::error_code& ec) override;
    bool close_file(file_handle& handle, std::error_code& ec) override;
    // With the descriptor alone: no stream, whose opening and closing take a
    // process-wide lock, and no buffer of its own.
    bool read_through(const path& p, std::span<char> buffer,
                      const std::function<void(std::string_view)>& consume,
                      std::error_code& ec) override;
    bool read_file(file_handle handle, std::string& out, std::size_t maxBytes,
                   std::error_code& ec) override;
    bool write_file(file_handle handle, const void* data, std::size_t count,
                    std::error_code& ec) override;
    bool flush_file(file_handle handle, std::error_code& ec) override;
    bool remove_file(const path& p, std::error_code& ec) override;
    // Mode 0700.
    bool create_directory_exclusive(const path& p, std::error_code& ec) override;
    file_handle create_new_file(const path& p, std::error_code& ec) override;

protected:
    // Works on directory descriptors (openat/unlinkat, O_NOFOLLOW), so that
    // an entry swapped for a link while the tree is removed is never followed.
    bool remove_directory_tree(const path& p, std::error_code& ec) override;
};

// The bootstrap's and the updater's variant.
class posix_bootstrap_filesystem : public posix_filesystem {
public:
    std::int64_t handle_size(file_handle handle, std::error_code& ec) override;
    bool is_writable(const path& p, std::error_code& ec) override;
    std::optional<space_info> space(const path& p, std::error_code& ec) override;
};

}  // namespace vantor::filesystem
