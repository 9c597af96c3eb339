/*
 * Reads the process's own command line from the proc filesystem and splits it at its NUL bytes, so
 * that no argv has to be passed in.
 */
#include "launcher/application/entry/CoreOptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace launcher_entry {

std::vector<std::string> getCommandLineArguments() {
    int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof(buffer));
        // A signal may interrupt the read; that is retried, while another error ends the loop with
        // the text gathered so far.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Skips the program name. Empty arguments are kept: "launcher\0-w\0\0" gives "-w" and "".
        if (!first) {
            arguments.emplace_back(text, start, end - start);
        }
        first = false;
        start = end + 1;
    }
    return arguments;
}

}  // namespace launcher_entry
