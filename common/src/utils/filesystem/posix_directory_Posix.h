#pragma once
// The POSIX directory listing behind posix_filesystem::directory_iterator.
// One thread at a time; owns its DIR stream and descriptor.

#include <dirent.h>

#include <memory>

#include "common/src/utils/filesystem/base_directory.h"
#include "common/src/utils/filesystem/path.h"

namespace vantor::filesystem {

class posix_directory final : public base_directory {
public:
    // Takes ownership of an open directory descriptor (closed on failure).
    static std::unique_ptr<posix_directory> adopt(int fd, std::error_code& ec);
    static std::unique_ptr<posix_directory> open(const path& p, std::error_code& ec);

    ~posix_directory() override;
    posix_directory(const posix_directory&) = delete;
    posix_directory& operator=(const posix_directory&) = delete;

    bool next(std::error_code& ec, std::string& name) override;
    bool at_end() const override { return finished_; }
    // From the directory entry's d_type, which most Linux filesystems fill.
    file_type listed_type() const override { return type_; }

    // The descriptor of the listed directory, for calls relative to it.
    int fd() const;

private:
    explicit posix_directory(DIR* stream) : stream_(stream) {}

    DIR* stream_;
    bool finished_ = false;
    file_type type_ = file_type::none;
};

}  // namespace vantor::filesystem
