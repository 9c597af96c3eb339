#pragma once
// The receiver of decoded bridge commands. Every operation does nothing by
// default, so a handler overrides only what it acts on.
//
// Threads: called on the thread that dispatches, the bridge worker's.

#include "launcher/core/game/bridge/transport/Commands.h"

namespace VantorServicesTransport {

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual void onVerifyClientConnection(const CommandVerifyClientConnection&) {}
    virtual void onSendTelemetry(const CommandSendTelemetry&) {}
    virtual void onConfigureTelemetry(const CommandConfigureTelemetry&) {}
    virtual void onClientExiting(const CommandClientExiting&) {}
};

}  // namespace VantorServicesTransport
