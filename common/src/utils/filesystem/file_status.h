#pragma once
// What status() and symlink_status() report about one path. Plain values.

#include <cstdint>

namespace vantor::filesystem {

enum class file_type : std::uint8_t {
    none = 0,
    regular = 1,
    directory = 2,
    // A symbolic link; on Windows also a mount point (junction).
    symlink = 3,
    // Another kind of entry: another reparse point on Windows; a device, fifo
    // or socket elsewhere.
    unknown = 8,
    // The status itself could not be determined; the error code says why.
    status_error = 9,
    not_found = 255,
};

inline constexpr std::uint32_t permissions_unknown = 0xFFFF;

struct file_status {
    file_type type = file_type::none;
    std::uint32_t permissions = permissions_unknown;
};

// Nothing there: not found, or no type at all.
inline bool is_missing(file_type type) {
    return type == file_type::not_found || type == file_type::none;
}

inline bool exists(file_status status) {
    return !is_missing(status.type);
}

}  // namespace vantor::filesystem
