/*
 * Lists a directory through a DIR stream that owns the descriptor it was built from. Both ways of
 * opening end in adopt(), and each later call to next() moves the stream on by one entry and
 * replaces the remembered type. The descriptor lent out by fd() lasts only as long as the object.
 */
#include "common/src/utils/filesystem/posix_directory_Posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor::filesystem {

std::unique_ptr<posix_directory> posix_directory::adopt(int fd, std::error_code& ec) {
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        // errno is read before close() can overwrite it.
        ec = std::error_code(errno, std::system_category());
        ::close(fd);
        return nullptr;
    }
    ec.clear();
    return std::unique_ptr<posix_directory>(new posix_directory(stream));
}

std::unique_ptr<posix_directory> posix_directory::open(const path& p, std::error_code& ec) {
    int fd = ::open(p.native().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ec = std::error_code(errno, std::system_category());
        return nullptr;
    }
    return adopt(fd, ec);
}

posix_directory::~posix_directory() {
    ::closedir(stream_);
}

int posix_directory::fd() const {
    return ::dirfd(stream_);
}

bool posix_directory::next(std::error_code& ec, std::string& name) {
    for (;;) {
        // readdir returns null both at the end and on an error, and only a changed errno tells
        // them apart.
        errno = 0;
        const dirent* entry = ::readdir(stream_);
        if (entry == nullptr) {
            if (errno != 0) {
                ec = std::error_code(errno, std::system_category());
            } else {
                ec.clear();
            }
            name.clear();
            type_ = file_type::none;
            finished_ = true;
            return false;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        name = entry->d_name;
        switch (entry->d_type) {
            case DT_REG:
                type_ = file_type::regular;
                break;
            case DT_DIR:
                type_ = file_type::directory;
                break;
            case DT_LNK:
                type_ = file_type::symlink;
                break;
            default:
                // Also covers filesystems that do not report a type, so none means the caller has
                // to ask with a stat call.
                type_ = file_type::none;
        }
        ec.clear();
        return true;
    }
}

}  // namespace vantor::filesystem
