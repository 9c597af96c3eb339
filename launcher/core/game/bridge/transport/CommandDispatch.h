#pragma once
// Decoding a payload into a command and delivering it to a CommandHandler.
//
// Receiving: BinaryStream over the payload, readCommand, dispatch when not
// empty, then drop the dispatcher. Sending: writeCommand into an empty
// BinaryStream, then getAndReleaseData gives the payload to frame.
//
// Threads: a dispatcher and its command are used by one thread at a time.

#include <cstdint>
#include <memory>

#include "launcher/core/game/bridge/transport/BinaryStream.h"
#include "launcher/core/game/bridge/transport/CommandHandler.h"
#include "launcher/core/game/bridge/transport/Commands.h"

namespace VantorServicesTransport {

// Holds one decoded command, owned with whoever else has asked for it.
class ICommandDispatcher {
public:
    virtual ~ICommandDispatcher() = default;
    // Hands the handler a copy of the held command; nothing when none is held.
    virtual void dispatch(CommandHandler& handler) const = 0;
    virtual std::shared_ptr<ICommand> getCommand() const = 0;
};

inline void deliver(CommandHandler& handler, const CommandVerifyClientConnection& command) {
    handler.onVerifyClientConnection(command);
}
inline void deliver(CommandHandler& handler, const CommandClientExiting& command) {
    handler.onClientExiting(command);
}
inline void deliver(CommandHandler& handler, const CommandSendTelemetry& command) {
    handler.onSendTelemetry(command);
}
inline void deliver(CommandHandler& handler, const CommandConfigureTelemetry& command) {
    handler.onConfigureTelemetry(command);
}

template <typename Command>
class CommandDispatcherInstance final : public ICommandDispatcher {
public:
    explicit CommandDispatcherInstance(std::shared_ptr<Command> command)
        : command_(std::move(command)) {}

    void dispatch(CommandHandler& handler) const override {
        if (!command_) {
            return;
        }
        const Command copy = *command_;
        deliver(handler, copy);
    }

    std::shared_ptr<ICommand> getCommand() const override { return command_; }

private:
    std::shared_ptr<Command> command_;
};

// A dispatcher holding a new default command of the id; empty above 3.
std::unique_ptr<ICommandDispatcher> createDispatcher(std::uint32_t id);

// Decodes the command at the stream's position; empty (and logged) for an
// unknown id, of which nothing more is read.
std::unique_ptr<ICommandDispatcher> readCommand(ReadOnlyBinaryStream& stream);

void writeCommand(const ICommand& command, BinaryStream& stream);

}  // namespace VantorServicesTransport
