#pragma once
// The commands the launcher and a running Java game exchange over the bridge.
// A payload is the command's 32-bit id followed by its fields.
//
// Threads: a command is used by one thread at a time; copies of the telemetry
// commands share their record, which nobody changes after decoding.

#include <cstdint>
#include <memory>

#include "launcher/core/game/bridge/transport/BinaryStream.h"
#include "launcher/core/game/bridge/transport/Telemetry.h"

namespace VantorServicesTransport {

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual std::uint32_t getId() const = 0;
    // Appends the fields, not the id (writeCommand writes that).
    virtual void write(BinaryStream& stream) const = 0;
    // Replaces the content with the fields read from the stream.
    virtual void read(ReadOnlyBinaryStream& stream) = 0;

protected:
    ICommand() = default;
    ICommand(const ICommand&) = default;
    ICommand& operator=(const ICommand&) = default;
};

class CommandVerifyClientConnection final : public ICommand {
public:
    static constexpr std::uint32_t Id = 0;

    explicit CommandVerifyClientConnection(bool verified = false) : verified(verified) {}

    std::uint32_t getId() const override { return Id; }
    void write(BinaryStream& stream) const override;
    void read(ReadOnlyBinaryStream& stream) override;

    bool verified;
};

class CommandClientExiting final : public ICommand {
public:
    static constexpr std::uint32_t Id = 1;

    std::uint32_t getId() const override { return Id; }
    void write(BinaryStream&) const override {}
    void read(ReadOnlyBinaryStream&) override {}
};

class CommandSendTelemetry final : public ICommand {
public:
    static constexpr std::uint32_t Id = 2;

    CommandSendTelemetry() = default;
    explicit CommandSendTelemetry(std::shared_ptr<const SendTelemetryCmdEvent> event)
        : event(std::move(event)) {}

    std::uint32_t getId() const override { return Id; }
    void write(BinaryStream& stream) const override;
    void read(ReadOnlyBinaryStream& stream) override;

    // Possibly empty; an empty event is written as the id alone.
    std::shared_ptr<const SendTelemetryCmdEvent> event;
};

class CommandConfigureTelemetry final : public ICommand {
public:
    static constexpr std::uint32_t Id = 3;

    CommandConfigureTelemetry() = default;
    explicit CommandConfigureTelemetry(std::shared_ptr<const ConfigureTelemetryCmdWhiteList> list)
        : whiteList(std::move(list)) {}

    std::uint32_t getId() const override { return Id; }
    // Without a white list it writes telemetry disabled with no entries, so
    // the game still receives a whole command.
    void write(BinaryStream& stream) const override;
    void read(ReadOnlyBinaryStream& stream) override;

    std::shared_ptr<const ConfigureTelemetryCmdWhiteList> whiteList;
};

// The type code, then the value in the type's encoding; nothing more for a
// code above 4.
void writeTelemetryValue(const TelemetryProperty& property, BinaryStream& stream);

}  // namespace VantorServicesTransport
