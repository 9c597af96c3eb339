#pragma once
// Frames to and from the connected game through the server's two channels,
// with the server's failure messages. A broken pipe or a refused frame is
// logged once and ends the exchange: the game has gone, or its stream can no
// longer be cut into frames, and polling on would log (and report) the same
// failure every pass. The server then closes the connection and waits for
// the game to connect again.
//
// Threads: connect on the server's connection thread; read and write on the
// bridge worker's thread; connected from any; disconnect once neither runs.
// The channels stay owned by the server.

#include <atomic>
#include <string>

#include "launcher/core/game/bridge/transport/PipeChannel.h"

namespace GameBridge {

class PipeExchange {
public:
    // The game has connected to both channels; a new connection starts
    // unbroken.
    void connect(VantorServicesTransport::IPipeChannel& toGame,
                 VantorServicesTransport::IPipeChannel& fromGame);
    void disconnect();
    // Connected and not broken since.
    bool connected() const { return connected_.load() && !broken_.load(); }
    // Connected, and broken since: the connection is to be closed.
    bool ended() const { return connected_.load() && broken_.load(); }

    // The payload of one whole frame from the game, or empty.
    std::string read();
    bool write(const std::string& payload);

private:
    VantorServicesTransport::IPipeChannel* toGame_ = nullptr;
    VantorServicesTransport::IPipeChannel* fromGame_ = nullptr;
    std::atomic<bool> connected_{false};
    std::atomic<bool> broken_{false};
};

}  // namespace GameBridge
