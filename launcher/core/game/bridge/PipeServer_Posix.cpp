/*
 * Listens on two Unix sockets and lets a connection thread accept the game on both, checking the
 * peer's process id each time. When both are accepted, that thread hands the sockets to the
 * exchange and ends, after which the worker's reads and writes go through the exchange. A broken
 * exchange is noticed in isConnected, which closes the two connected sockets and starts a new
 * connection thread on the same listeners. An event descriptor wakes the thread for closing, and
 * the thread is joined before any descriptor it uses is closed.
 */
#include "launcher/core/game/bridge/PipeServer_Posix.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/PrivateFolderCheck.h"
#include "launcher/core/game/bridge/transport/Framing.h"

namespace GameBridge {
namespace {

// An int because setsockopt takes these two options as an int.
constexpr int kBufferSize = static_cast<int>(VantorServicesTransport::kMaxFrameLength);

std::string lastError() {
    return std::strerror(errno);
}

// Resetting to -1 makes a second call do nothing, so a reused descriptor number is not closed by
// mistake.
void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// Made owner-only when missing; an existing folder is used only when it is a
// real folder of this user with mode 0700: anything else someone else may
// have made, linked or be listening in.
bool ensurePrivateFolder(const std::string& folder) {
    const std::string problem = platform::makePrivateFolder(folder);
    if (!problem.empty()) {
        LOG_ERROR(game) << "PipeServer will not use the folder " << folder << ": " << problem;
        return false;
    }
    return true;
}

// Frames up to the largest one must fit the socket buffers whole: the reader
// takes a frame only once all of it is waiting.
void raiseBuffers(int socket) {
    // The forced options may exceed the system's limit but need a privilege; without it the plain
    // ones apply, which the kernel caps at that limit.
    for (auto [forced, plain] :
         {std::pair{SO_RCVBUFFORCE, SO_RCVBUF}, std::pair{SO_SNDBUFFORCE, SO_SNDBUF}}) {
        if (::setsockopt(socket, SOL_SOCKET, forced, &kBufferSize, sizeof(kBufferSize)) != 0) {
            ::setsockopt(socket, SOL_SOCKET, plain, &kBufferSize, sizeof(kBufferSize));
        }
    }
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108 byte sun_path, a path of 107 characters
    // passes and one of 108 is refused.
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file nobody listens on is left over from an earlier run.
bool isStale(const sockaddr_un& address) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    // Only a refused connection proves that no one listens; any other failure counts as in use, so
    // the file is kept. errno is tested before the probe is closed, since closing may change it.
    bool refused =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
        errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

// Returns a listening socket that the caller owns, or -1 after a log line. Binding creates the
// socket file, which outlives its process, so a name in use is probed and, if stale, removed and
// bound once more.
int listenOn(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        LOG_ERROR(game) << "PipeServer could not create the pipe " << path
                        << ": the name is too long for a socket";
        return -1;
    }
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        LOG_ERROR(game) << "PipeServer could not create the pipe " << path << ": " << lastError();
        return -1;
    }
    raiseBuffers(listener);
    auto bindIt = [&] {
        return ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    };
    bool bound = bindIt();
    if (!bound && errno == EADDRINUSE) {
        if (!isStale(address)) {
            // Another program of this user (only the user can make names in
            // the folder) listens there: its socket is left alone.
            LOG_ERROR(game) << "PipeServer could not create the pipe " << path
                            << ": another program already listens on it";
            ::close(listener);
            return -1;
        }
        ::unlink(path.c_str());
        bound = bindIt();
    }
    if (!bound || ::listen(listener, 4) != 0) {
        // Also a second server for the same game: one instance per name.
        LOG_ERROR(game) << "PipeServer could not create the pipe " << path << ": " << lastError();
        ::close(listener);
        return -1;
    }
    return listener;
}

}  // namespace

std::unique_ptr<IPipeServer> createPipeServer() {
    return std::make_unique<PipeServerPosix>();
}

PipeServerPosix::~PipeServerPosix() {
    close();
}

// On failure whatever was already opened stays in the members until close() or the destructor
// releases it.
bool PipeServerPosix::createPipes(const std::string& text, std::int64_t number,
                                  const vantor::filesystem::path& folder) {
    expected_ = static_cast<pid_t>(number);
    const std::string sockets = folder.native();
    if (!ensurePrivateFolder(sockets)) {
        return false;
    }
    inPath_ = sockets + "/" + pipeName("in_", text, number);
    outPath_ = sockets + "/" + pipeName("out_", text, number);
    inListener_ = listenOn(inPath_);
    if (inListener_ < 0) {
        // An empty path tells close() not to unlink the file, which may belong to another server
        // that is still listening.
        inPath_.clear();
    }
    outListener_ = listenOn(outPath_);
    if (outListener_ < 0) {
        outPath_.clear();
    }
    // Created before the thread starts, because the thread polls it together with a listener.
    stopEvent_ = ::eventfd(0, EFD_CLOEXEC);
    if (inListener_ < 0 || outListener_ < 0 || stopEvent_ < 0) {
        return false;
    }
    connection_ = std::thread([this] { waitForGame(); });
    return true;
}

// Waits without a time limit for either a connection or the stop event. The caller owns the
// returned socket; connections from other processes are closed and the wait goes on.
int PipeServerPosix::acceptGame(int listener, const std::string& name) {
    for (;;) {
        pollfd waits[2] = {{listener, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // Checked before the listener, so closing wins over a waiting connection. The event is
        // never read and therefore stays signalled, which also ends a later call at once.
        if (waits[1].revents != 0) {
            return -1;
        }
        int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            // These concern one interrupted or vanished connection, not the listener, so the wait
            // is repeated.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) {
                continue;
            }
            LOG_ERROR(game) << "PipeServer could not accept on " << name << ": " << lastError();
            return -1;
        }
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        // The kernel recorded these credentials when the peer connected; they are not sent by the
        // peer.
        if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
            credentials.pid == expected_) {
            return peer;
        }
        LOG_WARNING(game) << "PipeServer refused a connection to " << name << " from process "
                          << credentials.pid << ", which is not the game";
        ::close(peer);
    }
}

// Accepts "out_" first, then "in_". A game that connects in the other order is not held up, since
// its connection waits in the listener's queue until it is accepted.
void PipeServerPosix::waitForGame() {
    int out = acceptGame(outListener_, outPath_);
    if (out < 0) {
        return;
    }
    // Until both are accepted, out is held only by this local, so giving up here must close it.
    int in = acceptGame(inListener_, inPath_);
    if (in < 0) {
        ::close(out);
        return;
    }
    raiseBuffers(in);
    raiseBuffers(out);
    outSocket_ = out;
    inSocket_ = in;
    outChannel_.emplace(outSocket_);
    inChannel_.emplace(inSocket_);
    // Comes last: it publishes the channels to the worker, which may use them immediately.
    exchange_.connect(*inChannel_, *outChannel_);
}

// Besides answering, this drives reconnection: the worker's polling is what notices an ended
// exchange and replaces it.
bool PipeServerPosix::isConnected() {
    if (exchange_.ended()) {
        waitForGameAgain();
        return false;
    }
    return exchange_.connected();
}

// Goes from user to resource: the exchange drops its pointers, then the channels go, and only then
// are their descriptors closed.
void PipeServerPosix::closeConnection() {
    exchange_.disconnect();
    inChannel_.reset();
    outChannel_.reset();
    closeDescriptor(inSocket_);
    closeDescriptor(outSocket_);
}

void PipeServerPosix::waitForGameAgain() {
    // The connection thread ended when it connected the exchange.
    if (connection_.joinable()) {
        connection_.join();
    }
    closeConnection();
    LOG_INFO(game) << "PipeServer closed the connection and waits for the game again";
    // The join above is also required here, as assigning to a std::thread that is still joinable
    // terminates the program. The listeners were kept, so the game finds the same names.
    connection_ = std::thread([this] { waitForGame(); });
}

bool PipeServerPosix::write(const std::string& payload) {
    return exchange_.write(payload);
}

std::string PipeServerPosix::read() {
    return exchange_.read();
}

// May be called repeatedly, and the destructor does so: descriptors become -1 and paths empty once
// released.
void PipeServerPosix::close() {
    if (stopEvent_ >= 0) {
        // An eventfd takes writes of eight bytes, hence the 64-bit value.
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(stopEvent_, &one, sizeof(one));
    }
    if (connection_.joinable()) {
        // The thread may be polling the listeners and the event, so they are closed only after it
        // has ended.
        connection_.join();
    }
    closeConnection();
    closeDescriptor(inListener_);
    closeDescriptor(outListener_);
    closeDescriptor(stopEvent_);
    for (auto* path : {&inPath_, &outPath_}) {
        if (!path->empty()) {
            ::unlink(path->c_str());
            path->clear();
        }
    }
}

}  // namespace GameBridge
