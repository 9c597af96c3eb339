/*
 * Answers the system queries from environment variables, the /proc link of the running process and
 * /etc/os-release. Nothing is cached, so each call reads its source again. Cutting the path and
 * picking the name are left to directoryOfModulePath and osReleaseProductName, which work on plain
 * text.
 */
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/platform/SystemQueries.h"

#include <unistd.h>

#include <cstdlib>

namespace platform {

vantor::filesystem::path localAppDataPath() {
    namespace vfs = vantor::filesystem;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    vfs::path folder;
    // A relative XDG_DATA_HOME is ignored like an unset one, and HOME is tried next.
    if (data != nullptr && data[0] == '/') {
        folder = vfs::path::from_native(data);
    } else if (home != nullptr && home[0] == '/') {
        folder = vfs::path::from_native(home) / ".local" / "share";
    } else {
        return vfs::path::from_native(".");
    }
    std::error_code error;
    if (!vfs::default_filesystem().create_directories(folder, error)) {
        return vfs::path::from_native(".");
    }
    return folder;
}

vantor::filesystem::path executableDirectory() {
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminating zero, so the length bounds the text. A result of 4096 fills the
    // buffer and may have been cut short, so it counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return vantor::filesystem::path::from_native(".");
    }
    return directoryOfModulePath(std::string_view(buffer, static_cast<std::size_t>(length)));
}

std::string windowsVersionName() {
    std::string text;
    vantor::filesystem::load_file(vantor::filesystem::default_filesystem(),
                                  vantor::filesystem::path::from_native("/etc/os-release"), text);
    std::string name = osReleaseProductName(text);
    return name.empty() ? std::string(kUnknownVersionName) : name;
}

}  // namespace platform
