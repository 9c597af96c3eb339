/*
 * Supplies the fallback behaviour of the file-system interface, so an implementation overrides
 * only what it offers. Apart from the two details queries and the destructor, the functions here
 * ignore their inputs, set not_supported and return a failure value. The details queries are built
 * from other virtual calls and start working once those are overridden.
 */
#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {
namespace {

// Sets the error and passes the failure value through, so each default fits in one return
// statement. T comes from result unless the caller names it.
template <typename T>
T notSupported(std::error_code& ec, T result) {
    ec = std::make_error_code(std::errc::not_supported);
    return result;
}

}  // namespace

base_filesystem::~base_filesystem() = default;

// The false here comes with an error, unlike the plain false for a missing path, so callers have
// to look at ec to tell them apart.
bool base_filesystem::exists(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

file_status base_filesystem::status(const path&, std::error_code& ec) {
    return notSupported(ec, file_status{file_type::status_error, permissions_unknown});
}

file_status base_filesystem::symlink_status(const path&, std::error_code& ec) {
    return notSupported(ec, file_status{file_type::status_error, permissions_unknown});
}

entry_details base_filesystem::symlink_details(const path& p, std::error_code& ec) {
    entry_details details;
    details.status = symlink_status(p, ec);
    // A failed query, a missing path, a directory or a link stops here, with size left at
    // unknown_file_size and both inner errors clear.
    if (ec || details.status.type != file_type::regular) {
        return details;
    }
    // Size and time errors go into details, not ec: an entry whose status was read but whose size
    // was not still counts as a successful query.
    details.size = file_size(p, details.size_error);
    if (!details.size_error) {
        details.last_write = last_write_time(p, details.last_write_error);
    }
    return details;
}

// Ignores the listing and the name and resolves the full path, so an override of symlink_details()
// also serves this call.
entry_details base_filesystem::symlink_details_in(base_directory&, const std::string&,
                                                  const path& entry, std::error_code& ec) {
    return symlink_details(entry, ec);
}

std::int64_t base_filesystem::handle_size(file_handle, std::error_code& ec) {
    return notSupported<std::int64_t>(ec, -1);
}

std::uint64_t base_filesystem::file_size(const path&, std::error_code& ec) {
    // This is the largest 64-bit value, so it can't be mistaken for the size 0 of an empty file.
    return notSupported(ec, unknown_file_size);
}

path base_filesystem::read_symlink(const path&, std::error_code& ec) {
    return notSupported(ec, path());
}

bool base_filesystem::is_writable(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

std::unique_ptr<base_directory> base_filesystem::directory_iterator(const path&,
                                                                    std::error_code& ec) {
    return notSupported<std::unique_ptr<base_directory>>(ec, nullptr);
}

std::optional<space_info> base_filesystem::space(const path&, std::error_code& ec) {
    return notSupported<std::optional<space_info>>(ec, std::nullopt);
}

path base_filesystem::temp_directory_path(std::error_code& ec) {
    return notSupported(ec, path());
}

path base_filesystem::current_path(std::error_code& ec) {
    return notSupported(ec, path());
}

bool base_filesystem::set_current_path(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

path base_filesystem::absolute(const path&, std::error_code& ec) {
    return notSupported(ec, path());
}

bool base_filesystem::create_directory(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::remove_directory(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::rename(const path&, const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

// Fails even where an implementation would succeed unchanged for want of an execute permission;
// such a platform has to override it.
bool base_filesystem::set_executable(const path&, bool, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::create_symlink(const path&, const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::create_directory_symlink(const path&, const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

file_time base_filesystem::last_write_time(const path&, std::error_code& ec) {
    // The default time is the 1970 epoch, which is also a valid time, so only ec shows the
    // failure.
    return notSupported(ec, file_time());
}

// Since not_supported is not file_exists, atomic_file::open gives up after its first attempt.
file_handle base_filesystem::open_file(const path&, const char*, std::error_code& ec) {
    return notSupported<file_handle>(ec, nullptr);
}

bool base_filesystem::close_file(file_handle&, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::read_file(file_handle, std::string&, std::size_t, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::write_file(file_handle, const void*, std::size_t, std::error_code& ec) {
    return notSupported(ec, false);
}

// An implementation that leaves this as it is can't complete an atomic_file: commit sees the
// failed flush, skips the rename and discards the temporary file.
bool base_filesystem::flush_file(file_handle, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::remove_file(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

bool base_filesystem::create_directory_exclusive(const path&, std::error_code& ec) {
    return notSupported(ec, false);
}

// Null is the failure value, as for open_file, so there is no stream for the caller to close.
file_handle base_filesystem::create_new_file(const path&, std::error_code& ec) {
    return notSupported(ec, static_cast<file_handle>(nullptr));
}

}  // namespace vantor::filesystem
