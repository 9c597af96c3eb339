#pragma once
// base_filesystem on the Windows API and the C runtime's wide streams. Holds
// no state: any thread may call it; the caller serialises work on one handle.

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

class windows_filesystem : public base_filesystem {
public:
    using base_filesystem::absolute;

    bool exists(const path& p, std::error_code& ec) override;
    file_status status(const path& p, std::error_code& ec) override;
    file_status symlink_status(const path& p, std::error_code& ec) override;
    std::uint64_t file_size(const path& p, std::error_code& ec) override;
    path read_symlink(const path& p, std::error_code& ec) override;
    std::unique_ptr<base_directory> directory_iterator(const path& p, std::error_code& ec) override;
    path temp_directory_path(std::error_code& ec) override;
    path current_path(std::error_code& ec) override;
    bool set_current_path(const path& p, std::error_code& ec) override;
    path absolute(const path& p, std::error_code& ec) override;
    bool create_directory(const path& p, std::error_code& ec) override;
    bool remove_directory(const path& p, std::error_code& ec) override;
    // Replaces an existing target, write-through.
    bool rename(const path& from, const path& to, std::error_code& ec) override;
    bool create_symlink(const path& target, const path& link, std::error_code& ec) override;
    bool set_executable(const path& p, bool executable, std::error_code& ec) override;
    bool create_directory_symlink(const path& target, const path& link,
                                  std::error_code& ec) override;
    file_time last_write_time(const path& p, std::error_code& ec) override;
    file_handle open_file(const path& p, const char* mode, std::error_code& ec) override;
    bool close_file(file_handle& handle, std::error_code& ec) override;
    bool read_file(file_handle handle, std::string& out, std::size_t maxBytes,
                   std::error_code& ec) override;
    bool write_file(file_handle handle, const void* data, std::size_t count,
                    std::error_code& ec) override;
    bool flush_file(file_handle handle, std::error_code& ec) override;
    // Also removes a link to a directory, which DeleteFileW refuses.
    bool remove_file(const path& p, std::error_code& ec) override;
    // Created with the default security of its parent.
    bool create_directory_exclusive(const path& p, std::error_code& ec) override;
    file_handle create_new_file(const path& p, std::error_code& ec) override;
};

// The bootstrap's and the updater's variant.
class windows_bootstrap_filesystem : public windows_filesystem {
public:
    std::int64_t handle_size(file_handle handle, std::error_code& ec) override;
    bool is_writable(const path& p, std::error_code& ec) override;
    std::optional<space_info> space(const path& p, std::error_code& ec) override;
};

}  // namespace vantor::filesystem
