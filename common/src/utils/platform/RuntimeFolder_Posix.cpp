#include "common/src/utils/platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

vantor::filesystem::path userRuntimeFolder(std::error_code& ec) {
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = runtime;
    } else {
        const char* temporary = std::getenv("TMPDIR");
        folder = (temporary != nullptr && temporary[0] == '/') ? temporary : "/tmp";
        folder += "/vantor-runtime-" + std::to_string(::getuid());
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            ec.assign(errno, std::generic_category());
            return {};
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ec = std::make_error_code(std::errc::permission_denied);
        return {};
    }
    ec.clear();
    return vantor::filesystem::path::from_native(folder);
}

}  // namespace platform
