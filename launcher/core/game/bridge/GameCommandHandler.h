#pragma once
// The launcher's receiver of the commands a running Java game sends over the
// bridge: telemetry events are logged and dropped, the exit notice ends the
// exchange.
//
// Threads: the operations run on the bridge worker's thread; the counters may
// be read from any. Part of its bridge worker.

#include <atomic>
#include <cstdint>

#include "launcher/core/game/bridge/transport/CommandHandler.h"

namespace GameBridge {

class GameCommandHandler final : public VantorServicesTransport::CommandHandler {
public:
    void onSendTelemetry(const VantorServicesTransport::CommandSendTelemetry& command) override;
    void onClientExiting(const VantorServicesTransport::CommandClientExiting& command) override;

    bool isClientExiting() const { return clientExiting_.load(); }
    std::uint64_t telemetryEventsReceived() const { return telemetryEvents_.load(); }

private:
    std::atomic<bool> clientExiting_{false};
    std::atomic<std::uint64_t> telemetryEvents_{0};
};

}  // namespace GameBridge
