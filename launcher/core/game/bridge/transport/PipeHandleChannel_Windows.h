#pragma once
// The bridge's byte channel over a Windows named-pipe handle opened for
// blocking (not overlapped) I/O, and the frame functions on such a handle.
//
// Threads: one reader and one writer at a time. The handle stays owned by the
// caller, which keeps it open while the channel is used.

#include <windows.h>

#include <string>

#include "launcher/core/game/bridge/transport/Framing.h"
#include "launcher/core/game/bridge/transport/PipeChannel.h"

namespace VantorServicesTransport {

class PipeHandleChannel final : public IPipeChannel {
public:
    explicit PipeHandleChannel(HANDLE pipe) : pipe_(pipe) {}

    PipeError peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                   std::uint32_t& available) override;
    PipeError read(char* destination, std::uint32_t count, std::uint32_t& bytesRead) override;
    PipeError write(const char* source, std::uint32_t count, std::uint32_t& written) override;

private:
    HANDLE pipe_;
};

WriteStatus writeMessage(HANDLE pipe, const std::string& payload);
std::string readMessage(HANDLE pipe, ReadStatus& status);

}  // namespace VantorServicesTransport
