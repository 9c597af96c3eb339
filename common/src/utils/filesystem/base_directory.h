#pragma once
// A one-pass listing of the names in one directory ("." and ".." are never
// returned). Opened by base_filesystem::directory_iterator; one thread at a
// time; the owner of the unique_ptr owns the listing and its system handle.

#include <string>
#include <system_error>

#include "common/src/utils/filesystem/file_status.h"

namespace vantor::filesystem {

class base_directory {
public:
    virtual ~base_directory() = default;
    // True with the next name; false when the listing is finished (error
    // cleared) or failed (error set).
    virtual bool next(std::error_code& ec, std::string& name) = 0;
    // True once next() has found the listing finished or failed.
    virtual bool at_end() const = 0;
    // The type of the entry next() last returned when the listing itself
    // tells it (a directory, a regular file or a link), so that a walk that
    // needs only types can skip the status query; file_type::none when the
    // listing does not know.
    virtual file_type listed_type() const { return file_type::none; }
};

}  // namespace vantor::filesystem
