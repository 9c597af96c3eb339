#pragma once
// The byte channel under the bridge's frames: one end of a pipe opened for
// blocking I/O. The platform siblings wrap a Windows pipe handle or a
// Unix-domain stream socket and fold the system's error codes into PipeError.
//
// Threads: a channel has one reader and one writer at a time. It never owns
// the handle it wraps; the pipe server does and outlives it.

#include <cstdint>

namespace VantorServicesTransport {

enum class PipeError : std::uint8_t {
    None,
    BrokenPipe,          // the other end has gone (Windows 109)
    Closing,             // the pipe is being closed (Windows 232)
    InsufficientBuffer,  // Windows 122
    QuotaExceeded,       // Windows 1816
    Other,
};

class IPipeChannel {
public:
    virtual ~IPipeChannel() = default;

    // Copies up to `count` waiting bytes without consuming them and tells how
    // many bytes are waiting in all. Never waits.
    virtual PipeError peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                           std::uint32_t& available) = 0;

    // One read of `count` bytes; `bytesRead` may be less when the call fails.
    virtual PipeError read(char* destination, std::uint32_t count, std::uint32_t& bytesRead) = 0;

    // One write of `count` bytes; blocks until the pipe has taken them.
    virtual PipeError write(const char* source, std::uint32_t count, std::uint32_t& written) = 0;
};

}  // namespace VantorServicesTransport
