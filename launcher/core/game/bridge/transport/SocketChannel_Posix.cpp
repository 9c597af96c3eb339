/*
 * Implements the byte channel over a stream socket. Such a socket may move fewer bytes than asked,
 * so read and write loop until the full count is done, the other end is gone or an error occurs.
 * peek never waits, and calls interrupted by a signal are repeated.
 */
#include "launcher/core/game/bridge/transport/SocketChannel_Posix.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

namespace VantorServicesTransport {

namespace {

// Takes the errno value of the failed call. Closing and InsufficientBuffer are never produced
// here.
PipeError errorFor(int code) {
    switch (code) {
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
            return PipeError::BrokenPipe;
        case ENOBUFS:
        case ENOMEM:
            return PipeError::QuotaExceeded;
        default:
            return PipeError::Other;
    }
}

}  // namespace

PipeError SocketChannel::peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                              std::uint32_t& available) {
    peeked = 0;
    available = 0;
    int waiting = 0;
    if (::ioctl(socket_, FIONREAD, &waiting) != 0) {
        return errorFor(errno);
    }
    if (waiting == 0) {
        // Nothing waiting: the writer is slow or has gone; a non-blocking
        // peek tells the two apart (0 means the peer closed its end).
        char probe = 0;
        ssize_t got;
        do {
            got = ::recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got == 0) {
            return PipeError::BrokenPipe;
        }
        // EAGAIN or EWOULDBLOCK only means that no byte is there yet while the peer is still
        // connected. The result is then None with 0 available, which readMessage reports as
        // Incomplete.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return errorFor(errno);
        }
        // Bytes that arrived between the two calls wait for the next poll.
        return PipeError::None;
    }
    available = static_cast<std::uint32_t>(waiting);
    if (count == 0) {
        return PipeError::None;
    }
    ssize_t got;
    do {
        // MSG_PEEK leaves the bytes in the socket for the later read, and MSG_DONTWAIT keeps this
        // call from blocking.
        got = ::recv(socket_, destination, count, MSG_PEEK | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return errorFor(errno);
    }
    peeked = static_cast<std::uint32_t>(got);
    return PipeError::None;
}

PipeError SocketChannel::read(char* destination, std::uint32_t count, std::uint32_t& bytesRead) {
    bytesRead = 0;
    // Blocks until all bytes have come. bytesRead grows with each part, so after an error or a
    // close it tells how many bytes were already consumed.
    while (bytesRead < count) {
        const ssize_t got = ::recv(socket_, destination + bytesRead, count - bytesRead, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errorFor(errno);
        }
        if (got == 0) {
            return PipeError::BrokenPipe;
        }
        bytesRead += static_cast<std::uint32_t>(got);
    }
    return PipeError::None;
}

PipeError SocketChannel::write(const char* source, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    // Continues after a partial send: if 200 of 304 bytes were taken, the next call sends the
    // remaining 104 from offset 200. On an error, written holds what had gone out before it.
    while (written < count) {
        // MSG_NOSIGNAL: a gone reader is an error result, not a SIGPIPE.
        const ssize_t sent = ::send(socket_, source + written, count - written, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0) {
            return errorFor(errno);
        }
        written += static_cast<std::uint32_t>(sent);
    }
    return PipeError::None;
}

}  // namespace VantorServicesTransport
