#pragma once
// Frames through the bridge's two channels with the server's failure
// messages. A broken pipe is logged once and ends the exchange: the game has
// gone, and polling on would log (and report) the same failure every pass.
//
// Threads: read and write on the bridge worker's thread; `broken` from any.

#include <atomic>
#include <string>

#include "launcher/core/game/bridge/transport/PipeChannel.h"

namespace GameBridge {

class PipeExchange {
public:
    // The payload of one whole frame, or empty.
    std::string read(VantorServicesTransport::IPipeChannel& channel);
    bool write(VantorServicesTransport::IPipeChannel& channel, const std::string& payload);

    bool broken() const { return broken_.load(); }
    // A new connection starts unbroken.
    void reset() { broken_.store(false); }

private:
    void markBroken();

    std::atomic<bool> broken_{false};
};

}  // namespace GameBridge
