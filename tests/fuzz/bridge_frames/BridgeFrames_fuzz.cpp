// The bytes a game writes into the bridge pipe: frames read off an in-memory
// channel the way the bridge worker reads them, each payload decoded and
// handed to the launcher's command handler. A decoded command written again
// must decode to the same command.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/core/game/bridge/GameCommandHandler.h"
#include "launcher/core/game/bridge/transport/CommandDispatch.h"
#include "launcher/core/game/bridge/transport/Framing.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using namespace VantorServicesTransport;

// A pipe whose waiting bytes are the input; writes are taken and dropped.
class MemoryChannel final : public IPipeChannel {
public:
    explicit MemoryChannel(std::string bytes) : bytes_(std::move(bytes)) {}

    // Leaves position_ alone, so the same bytes can be peeked again and then read. At the end of
    // the input it reports 0 available bytes without an error; only read tells that the pipe has
    // ended.
    PipeError peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                   std::uint32_t& available) override {
        available = static_cast<std::uint32_t>(bytes_.size() - position_);
        peeked = std::min(count, available);
        std::memcpy(destination, bytes_.data() + position_, peeked);
        return PipeError::None;
    }

    // A short read still delivers what is left: asked for 8 bytes with 3 waiting, it copies 3 and
    // reports BrokenPipe. Asking for exactly 3 succeeds, and the next read of even one byte then
    // gets 0 and BrokenPipe, which is how the input's end reaches readMessage.
    PipeError read(char* destination, std::uint32_t count, std::uint32_t& bytesRead) override {
        bytesRead = std::min<std::uint32_t>(count, bytes_.size() - position_);
        std::memcpy(destination, bytes_.data() + position_, bytesRead);
        position_ += bytesRead;
        return bytesRead < count ? PipeError::BrokenPipe : PipeError::None;
    }

    PipeError write(const char*, std::uint32_t count, std::uint32_t& written) override {
        written = count;
        return PipeError::None;
    }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

std::string encode(const ICommand& command) {
    BinaryStream stream;
    writeCommand(command, stream);
    return stream.getAndReleaseData();
}

// Null when readCommand makes no dispatcher from the payload.
std::shared_ptr<ICommand> decode(std::string payload) {
    BinaryStream stream(std::move(payload));
    auto dispatcher = readCommand(stream);
    return dispatcher ? dispatcher->getCommand() : nullptr;
}

bool sameCommand(const ICommand& a, const ICommand& b) {
    // Comparing ids first matters for the casts below: the reference form of dynamic_cast throws
    // if b were of another type than a.
    if (a.getId() != b.getId()) {
        return false;
    }
    if (const auto* send = dynamic_cast<const CommandSendTelemetry*>(&a)) {
        const auto& other = dynamic_cast<const CommandSendTelemetry&>(b);
        // The negations compare presence, so one set and one missing event differ. The events are
        // dereferenced only when both are there, and two missing ones are equal.
        return !send->event == !other.event && (!send->event || *send->event == *other.event);
    }
    if (const auto* configure = dynamic_cast<const CommandConfigureTelemetry*>(&a)) {
        const auto& other = dynamic_cast<const CommandConfigureTelemetry&>(b);
        return !configure->whiteList == !other.whiteList &&
               (!configure->whiteList || *configure->whiteList == *other.whiteList);
    }
    if (const auto* verify = dynamic_cast<const CommandVerifyClientConnection*>(&a)) {
        return verify->verified == dynamic_cast<const CommandVerifyClientConnection&>(b).verified;
    }
    // Commands of the other types are compared by id alone, so a field added to one of them needs
    // its own branch above to be checked.
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryChannel channel(std::string(reinterpret_cast<const char*>(data), size));
    // One handler serves all frames of an input, so a command can meet state left by the ones
    // before it, and nothing carries over to the next input.
    GameBridge::GameCommandHandler handler;
    for (;;) {
        ReadStatus status = ReadStatus::Unknown;
        std::string payload = readMessage(channel, status);
        if (status != ReadStatus::Ok) {
            break;
        }
        BinaryStream stream(payload);
        auto dispatcher = readCommand(stream);
        if (!dispatcher) {
            // The whole frame has already been taken off the channel, so an undecodable payload
            // costs only itself and reading goes on with the next frame.
            continue;
        }
        dispatcher->dispatch(handler);
        const auto command = dispatcher->getCommand();
        const auto again = decode(encode(*command));
        // The pointer is tested first, as decode may return null and sameCommand needs a
        // reference.
        fuzzing::require(again && sameCommand(*command, *again),
                         "a command does not decode as it was written");
    }
    return 0;
}
