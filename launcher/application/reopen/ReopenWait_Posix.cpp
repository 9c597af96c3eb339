/*
 * Carries the reopen signal over a Unix-domain socket: start opens the socket and a wake pipe,
 * then hands both to a thread that polls them together. A connection from the same user leads to
 * one onReopen call, while a byte in the pipe ends the thread. stop writes that byte, joins the
 * thread and only then closes the descriptors and removes the socket file. The thread works on a
 * plain pointer to the Platform, so platform_ has to keep it until the join.
 */
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RuntimeFolder.h"
#include "launcher/application/reopen/ReopenWait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace reopen {

namespace {

std::string errnoText(int error) {
    return std::system_category().message(error);
}

// Resets the descriptor to -1, so a second call does nothing and cannot close a number the system
// has given out again.
void closeQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

struct ReopenWait::Platform {
    int listener = -1;
    // Written once by stop to wake the listener thread.
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string socketPath;
    // Set once this listener's socket sits under socketPath.
    bool bound = false;
    std::thread thread;
    std::function<void()> onReopen;

    bool open(std::int32_t launcherType);
    void listen();
    void serve(int connection);
    void close();
};

// Returns true only with the pipe open and the socket bound and listening. Once the path is known,
// failures are collected in error and meet at the end, where close releases whatever was opened by
// then.
bool ReopenWait::Platform::open(std::int32_t launcherType) {
    const std::string name = platform::reopenChannelName(launcherType);
    const std::string app = applicationDisplayName(launcherType);
    if (name.empty()) {
        // No system call has failed here, so EINVAL supplies the error text.
        LOG_WARNING(startup) << "No such application type! Last error: " << errnoText(EINVAL);
        LOG_BREADCRUMB(Error, startup) << "No such application type";
        return false;
    }
    std::error_code ec;
    vantor::filesystem::path folder = platform::userRuntimeFolder(ec);
    if (ec || folder.empty()) {
        LOG_WARNING(startup) << "Failed to register wait for semaphore for application " << app
                             << ". Last error: " << ec.message();
        LOG_ERROR(startup) << "Failed to register wait for semaphore";
        return false;
    }
    socketPath = (folder / name).native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    int pipeEnds[2];
    int error = 0;
    // sun_path must also hold the terminating zero: with Linux's 108 bytes, a path of 107
    // characters fits and one of 108 is refused.
    if (socketPath.size() >= sizeof(address.sun_path)) {
        error = ENAMETOOLONG;
    } else if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = errno;
    } else {
        wakeRead = pipeEnds[0];
        wakeWrite = pipeEnds[1];
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct stat existing {};
        if (listener < 0) {
            // lstat does not follow symbolic links, so a link under this name also counts as
            // something else, even if it points to a socket.
            error = errno;
        } else if (::lstat(socketPath.c_str(), &existing) == 0 && !S_ISSOCK(existing.st_mode)) {
            // Something else sits under the channel's name: leave it alone.
            error = EEXIST;
        } else {
            ::unlink(socketPath.c_str());  // a stale channel of an ended launcher
            if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                error = errno;
            } else {
                // Set as soon as the socket file exists, so that close removes it even when chmod
                // or listen fails below.
                bound = true;
                // A bound socket refuses connections until listen is called, so the mode is in
                // place before the first peer can connect.
                if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listener, 8) != 0) {
                    error = errno;
                }
            }
        }
    }
    if (error != 0) {
        LOG_WARNING(startup) << "Failed to register wait for semaphore for application " << app
                             << ". Last error: " << errnoText(error);
        LOG_ERROR(startup) << "Failed to register wait for semaphore";
        close();
        return false;
    }
    return true;
}

void ReopenWait::Platform::listen() {
    for (;;) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            LOG_BREADCRUMB(Error, startup) << "Reopen channel failed: " << errnoText(errno);
            return;
        }
        // Checked before the socket, so a stop wins over a connection that arrived at the same
        // time.
        if (watched[1].revents != 0) {
            return;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            continue;
        }
        int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            serve(connection);
        }
    }
}

// Takes over the connection and closes it on both paths. It runs on the listener thread, so a slow
// handler delays the next accept and also stop, which joins that thread.
void ReopenWait::Platform::serve(int connection) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    // The uid comes from the kernel, not from anything the peer sends.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != ::getuid()) {
        LOG_WARNING(startup) << "Ignored a reopen request from another user";
        closeQuietly(connection);
        return;
    }
    // One byte or the end of the stream makes the signal; a peer that keeps
    // the connection open without writing is not waited for long.
    pollfd readable{connection, POLLIN, 0};
    // The result does not decide whether the signal counts: after 1000 ms of silence the reopen
    // goes ahead as well.
    if (::poll(&readable, 1, 1000) > 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = ::recv(connection, &byte, 1, MSG_DONTWAIT);
    }
    closeQuietly(connection);
    LOG_INFO(startup) << "Reopen event triggered!";
    if (onReopen) {
        onReopen();
    }
}

void ReopenWait::Platform::close() {
    closeQuietly(listener);
    closeQuietly(wakeRead);
    closeQuietly(wakeWrite);
    if (bound) {
        ::unlink(socketPath.c_str());
        bound = false;
    }
}

ReopenWait::ReopenWait() = default;

ReopenWait::~ReopenWait() {
    stop();
}

bool ReopenWait::start(std::int32_t launcherType, std::function<void()> onReopen) {
    // An earlier listener must be gone first: destroying its Platform with a joinable thread would
    // terminate the process, and closing it later could unlink the path just bound here.
    stop();
    auto platform = std::make_unique<Platform>();
    platform->onReopen = std::move(onReopen);
    if (!platform->open(launcherType)) {
        return false;
    }
    platform_ = std::move(platform);
    // Moving the unique_ptr leaves the Platform at its address, and the thread gets that address
    // rather than this object.
    platform_->thread = std::thread([state = platform_.get()] { state->listen(); });
    return true;
}

// Must not be called from onReopen, since the listener thread cannot join itself. Without a
// running listener it does nothing.
void ReopenWait::stop() {
    if (!platform_) {
        return;
    }
    const char wake = 1;
    if (::write(platform_->wakeWrite, &wake, 1) != 1) {
        LOG_WARNING(startup) << "Failed to unregister wait for semaphore. Last error: "
                             << errnoText(errno);
    }
    if (platform_->thread.joinable()) {
        platform_->thread.join();
    }
    platform_->close();
    platform_.reset();
}

bool ReopenWait::listening() const {
    return platform_ != nullptr;
}

}  // namespace reopen
