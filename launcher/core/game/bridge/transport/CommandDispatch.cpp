/*
 * Maps a command id to a dispatcher around a new default command, and moves whole commands to and
 * from a stream. On receipt the id is taken first, createDispatcher picks the concrete type from
 * it, and the command then decodes its own fields. Sending keeps the same order, id before fields.
 */
#include "launcher/core/game/bridge/transport/CommandDispatch.h"

#include "common/src/utils/logging/Log.h"

namespace VantorServicesTransport {

namespace {

template <typename Command>
std::unique_ptr<ICommandDispatcher> holding() {
    return std::make_unique<CommandDispatcherInstance<Command>>(std::make_shared<Command>());
}

}  // namespace

std::unique_ptr<ICommandDispatcher> createDispatcher(std::uint32_t id) {
    switch (id) {
        case CommandVerifyClientConnection::Id:
            return holding<CommandVerifyClientConnection>();
        case CommandClientExiting::Id:
            return holding<CommandClientExiting>();
        case CommandSendTelemetry::Id:
            return holding<CommandSendTelemetry>();
        case CommandConfigureTelemetry::Id:
            return holding<CommandConfigureTelemetry>();
        default:
            return nullptr;
    }
}

std::unique_ptr<ICommandDispatcher> readCommand(ReadOnlyBinaryStream& stream) {
    const auto id = static_cast<std::uint32_t>(stream.readInt32());
    auto dispatcher = createDispatcher(id);
    if (!dispatcher) {
        LOG_WARNING(messaging) << "Bridge command with unknown id " << id << " dropped.";
        return nullptr;
    }
    // getCommand shares the held command instead of copying it, so the fields decoded here are the
    // ones dispatch later hands to the handler.
    dispatcher->getCommand()->read(stream);
    return dispatcher;
}

void writeCommand(const ICommand& command, BinaryStream& stream) {
    stream.writeInt32(static_cast<std::int32_t>(command.getId()));
    command.write(stream);
}

}  // namespace VantorServicesTransport
