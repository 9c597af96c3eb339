/*
 * Reaches the running core through a Unix-domain socket and sends it one byte. The channel's
 * handle carries the descriptor from opening through signalling to closing, and -1 means that none
 * is held.
 */
#include "common/src/utils/launchplatform/ReopenSignal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/src/utils/platform/RuntimeFolder.h"

namespace bootstrap::detail {

bool openReopenChannel(const std::string& name, ReopenChannel& channel) {
    std::error_code ec;
    const vantor::filesystem::path folder = platform::userRuntimeFolder(ec);
    if (folder.empty()) {
        return false;
    }
    const std::string file = (folder / name).native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero: with the 108 bytes Linux provides, 107 characters
    // fit and 108 do not. A longer path is refused, not cut short, as a cut path would name
    // another socket.
    if (file.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
    // SOCK_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    int connected;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        ::close(fd);
        return false;
    }
    channel.handle = fd;
    return true;
}

bool signalReopenChannel(ReopenChannel& channel, std::uint32_t& errorCode) {
    const char signal = '\x01';
    ssize_t written;
    do {
        // Without MSG_NOSIGNAL, a core that has closed its end would raise SIGPIPE and could end
        // this process; with it, send fails with EPIPE.
        written = ::send(static_cast<int>(channel.handle), &signal, 1, MSG_NOSIGNAL);
    } while (written < 0 && errno == EINTR);
    if (written != 1) {
        errorCode = static_cast<std::uint32_t>(errno);
        return false;
    }
    errorCode = 0;
    return true;
}

void closeReopenChannel(ReopenChannel& channel) {
    if (channel.handle >= 0) {
        ::close(static_cast<int>(channel.handle));
        // The reset makes a second close do nothing, so a reused descriptor number is not closed
        // by mistake.
        channel.handle = -1;
    }
}

}  // namespace bootstrap::detail
