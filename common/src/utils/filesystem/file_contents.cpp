/*
 * Loads a whole file into a string and saves a string as a whole file, returning the error code
 * instead of a bool. Both work through the filesystem passed in.
 */
#include <limits>
#include <utility>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/text_mode.h"

namespace vantor::filesystem {

std::error_code load_file(base_filesystem& fs, const path& p, std::string& out) {
    std::error_code ec;
    file_status st = fs.status(p, ec);
    if (is_missing(st.type)) {
        return std::make_error_code(std::errc::no_such_file_or_directory);
    }
    std::uint64_t size = fs.file_size(p, ec);
    if (ec) {
        return ec;
    }
    // With a 32-bit size_t a file of 4 GiB or more cannot fit in a string, and the cast below
    // would cut its size.
    if (size > std::numeric_limits<std::size_t>::max()) {
        return std::make_error_code(std::errc::file_too_large);
    }
    file_handle file = fs.open_file(p, "r", ec);
    if (file == nullptr) {
        return ec;
    }
    // Read aside so that a failed read leaves the caller's text as it was.
    std::string text;
    bool read = fs.read_file(file, text, static_cast<std::size_t>(size), ec);
    std::error_code scratch;
    fs.close_file(file, scratch);
    if (!read) {
        return ec;
    }
    normalize_text_read(text);
    out = std::move(text);
    return std::error_code();
}

std::error_code save_file(base_filesystem& fs, const path& p, std::string_view text) {
    std::error_code ec;
    file_handle file = fs.open_file(p, "wb", ec);
    if (file == nullptr) {
        return ec;
    }
    if (!fs.write_file(file, text.data(), text.size(), ec)) {
        std::error_code scratch;
        fs.close_file(file, scratch);
        return ec;
    }
    // Closing writes out buffered data, so a full disk may show only here; the close error is
    // therefore the result.
    fs.close_file(file, ec);
    return ec;
}

}  // namespace vantor::filesystem
