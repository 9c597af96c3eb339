#pragma once
// A one-pass listing of the names in one directory ("." and ".." are never
// returned). Opened by base_filesystem::directory_iterator; one thread at a
// time; the owner of the unique_ptr owns the listing and its system handle.

#include <string>
#include <system_error>

namespace vantor::filesystem {

class base_directory {
public:
    virtual ~base_directory() = default;
    // True with the next name; false when the listing is finished (error
    // cleared) or failed (error set).
    virtual bool next(std::error_code& ec, std::string& name) = 0;
    // True once next() has found the listing finished or failed.
    virtual bool at_end() const = 0;
};

}  // namespace vantor::filesystem
