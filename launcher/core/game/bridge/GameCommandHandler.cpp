/*
 * Reacts to two game commands: telemetry raises a counter after its name is logged, and the exit
 * notice sets a flag that stays set.
 */
#include "launcher/core/game/bridge/GameCommandHandler.h"

#include "common/src/utils/logging/Log.h"

namespace GameBridge {

void GameCommandHandler::onSendTelemetry(
    const VantorServicesTransport::CommandSendTelemetry& command) {
    LOG_DEBUG(analytics) << "Telemetry event received: "
                         << (command.event ? command.event->eventName : std::string());
    // A command without an event counts too.
    ++telemetryEvents_;
}

void GameCommandHandler::onClientExiting(const VantorServicesTransport::CommandClientExiting&) {
    LOG_INFO(analytics) << "Client has sent shutdown message";
    clientExiting_.store(true);
}

}  // namespace GameBridge
