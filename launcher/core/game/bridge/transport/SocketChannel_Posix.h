#pragma once
// The bridge's byte channel over a connected Unix-domain stream socket, the
// Linux form of the bridge's named pipes.
//
// Threads: one reader and one writer at a time. The socket stays owned by the
// caller, which keeps it open while the channel is used.

#include "launcher/core/game/bridge/transport/PipeChannel.h"

namespace VantorServicesTransport {

class SocketChannel final : public IPipeChannel {
public:
    explicit SocketChannel(int socket) : socket_(socket) {}

    PipeError peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                   std::uint32_t& available) override;
    PipeError read(char* destination, std::uint32_t count, std::uint32_t& bytesRead) override;
    PipeError write(const char* source, std::uint32_t count, std::uint32_t& written) override;

private:
    int socket_;
};

}  // namespace VantorServicesTransport
