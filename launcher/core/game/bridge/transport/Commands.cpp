/*
 * Encodes and decodes the fields of the bridge commands, without the id in front of them. Each
 * read takes the values in exactly the order its write puts them down; since the stream carries no
 * markers, a change to one side needs the same change to the other. The larger reads build a new
 * record and publish it through the command's shared pointer only once it is filled. Counted lists
 * go through moreElements, which ends a loop when the payload does.
 */
#include "launcher/core/game/bridge/transport/Commands.h"

#include <optional>
#include <string>

#include "common/src/utils/logging/Log.h"

namespace VantorServicesTransport {

namespace {

// Counts travel as a signed 32-bit number with the same bits: FF FF FF FF is read as -1 and
// becomes 4294967295 here, so a count is never negative.
std::uint32_t readCount(ReadOnlyBinaryStream& stream) {
    return static_cast<std::uint32_t>(stream.readInt32());
}

// Every element on the wire takes at least one byte, so a count that runs on
// past the payload's end is damage: decoding stops there instead of looping
// (and, for the white list, growing) up to four billion times on zero values.
bool moreElements(ReadOnlyBinaryStream& stream, std::uint32_t index, std::uint32_t count,
                  const char* what) {
    // Tested before the end of the stream, so a list that finishes exactly where the payload does
    // ends without a warning. With count 3 and bytes for two elements only, indexes 0 and 1 pass
    // and index 2 is logged and stops the loop.
    if (index >= count) {
        return false;
    }
    if (stream.atEnd()) {
        LOG_WARNING(messaging) << "Bridge command: " << what << " count " << count
                               << " runs past the payload's end; decoded " << index << ".";
        return false;
    }
    return true;
}

// Reads the type code and then a value in that type's encoding. The result is empty for a code
// that matches no case; only the two code bytes have been consumed then, because the length of an
// unknown value can't be told.
std::optional<TelemetryProperty> readTelemetryValue(ReadOnlyBinaryStream& stream,
                                                    std::string name) {
    const auto type = static_cast<TelemetryValueType>(stream.readInt16());
    switch (type) {
        case TelemetryValueType::Bool:
            return TelemetryProperty::ofBool(std::move(name), stream.readBool());
        case TelemetryValueType::Float:
            return TelemetryProperty::ofFloat(std::move(name), stream.readFloat());
        case TelemetryValueType::Int32:
            return TelemetryProperty::ofInt32(std::move(name), stream.readInt32());
        case TelemetryValueType::UInt32:
            return TelemetryProperty::ofUInt32(std::move(name), readCount(stream));
        case TelemetryValueType::String:
            return TelemetryProperty::ofString(std::move(name), stream.readString());
    }
    return std::nullopt;
}

}  // namespace

// Must stay the mirror of readTelemetryValue: a 16-bit type code, then the value.
void writeTelemetryValue(const TelemetryProperty& property, BinaryStream& stream) {
    stream.writeInt16(static_cast<std::uint16_t>(property.type));
    switch (property.type) {
        case TelemetryValueType::Bool:
            stream.writeBool(property.asBool());
            break;
        case TelemetryValueType::Float:
            stream.writeFloat(property.asFloat());
            break;
        case TelemetryValueType::Int32:
            stream.writeInt32(property.asInt32());
            break;
        case TelemetryValueType::UInt32:
            // The cast keeps the bits: 4294967295 is written as -1, and readCount turns it back
            // into 4294967295.
            stream.writeInt32(static_cast<std::int32_t>(property.asUInt32()));
            break;
        case TelemetryValueType::String:
            stream.writeString(property.asString());
            break;
    }
}

void CommandVerifyClientConnection::write(BinaryStream& stream) const {
    stream.writeBool(verified);
}

void CommandVerifyClientConnection::read(ReadOnlyBinaryStream& stream) {
    verified = stream.readBool();
}

void CommandSendTelemetry::write(BinaryStream& stream) const {
    if (!event) {
        return;
    }
    stream.writeString(event->eventName);
    stream.writeString(event->eventText);
    stream.writeBool(event->firstFlag);
    stream.writeInt32(event->number);
    stream.writeBool(event->secondFlag);
    stream.writeInt32(static_cast<std::int32_t>(event->properties.size()));
    for (const auto& [key, property] : event->properties) {
        stream.writeString(key);
        writeTelemetryValue(property, stream);
    }
    // The second count is written even when it is 0, because the reader expects it straight after
    // the last plain property.
    stream.writeInt32(static_cast<std::int32_t>(event->taggedProperties.size()));
    for (const auto& [key, property] : event->taggedProperties) {
        stream.writeString(key);
        // The tag sits between the key and the type code, outside the part that both kinds of
        // property share.
        stream.writeInt16(property.tag);
        writeTelemetryValue(property, stream);
    }
}

void CommandSendTelemetry::read(ReadOnlyBinaryStream& stream) {
    // Drops only this command's hold on the old record; copies of the command that share it keep
    // it unchanged.
    event.reset();
    std::string eventName = stream.readString();
    std::string eventText = stream.readString();
    auto decoded =
        std::make_shared<SendTelemetryCmdEvent>(std::move(eventText), std::move(eventName));
    decoded->firstFlag = stream.readBool();
    decoded->number = stream.readInt32();
    decoded->secondFlag = stream.readBool();

    const std::uint32_t count = readCount(stream);
    for (std::uint32_t i = 0; moreElements(stream, i, count, "telemetry property"); ++i) {
        std::string key = stream.readString();
        // The key is passed as a copy because it is needed again below as the map key.
        auto property = readTelemetryValue(stream, key);
        if (property) {
            // try_emplace keeps the first property when a key is repeated; the later one is
            // decoded, so the stream moves past it, and then discarded.
            decoded->properties.try_emplace(std::move(key), std::move(*property));
        }
    }
    const std::uint32_t taggedCount = readCount(stream);
    for (std::uint32_t i = 0; moreElements(stream, i, taggedCount, "tagged telemetry property");
         ++i) {
        std::string key = stream.readString();
        const std::uint16_t tag = stream.readInt16();
        auto property = readTelemetryValue(stream, key);
        if (property) {
            decoded->taggedProperties.try_emplace(
                std::move(key), TaggedTelemetryProperty(std::move(*property), tag));
        }
    }
    // An event is set even when the payload ended early; the values that were missing are then
    // zero. A command written without an event therefore reads back as one holding an event of
    // zero values.
    event = std::move(decoded);
}

void CommandConfigureTelemetry::write(BinaryStream& stream) const {
    if (!whiteList) {
        stream.writeByte(0);
        stream.writeInt32(0);
        return;
    }
    stream.writeByte(whiteList->enabled);
    stream.writeInt32(static_cast<std::int32_t>(whiteList->entries.size()));
    for (const auto& [key, values] : whiteList->entries) {
        stream.writeString(key);
        stream.writeInt32(static_cast<std::int32_t>(values.size()));
        for (const auto& value : values) {
            stream.writeString(value);
        }
    }
}

void CommandConfigureTelemetry::read(ReadOnlyBinaryStream& stream) {
    whiteList.reset();
    auto decoded = std::make_shared<ConfigureTelemetryCmdWhiteList>(stream.readByte());
    const std::uint32_t count = readCount(stream);
    for (std::uint32_t i = 0; moreElements(stream, i, count, "white-list key"); ++i) {
        const std::string key = stream.readString();
        const std::uint32_t values = readCount(stream);
        // The key is looked up once for all its values: a long key with many
        // values must not cost its length for every value.
        std::vector<std::string>* slot = nullptr;
        for (std::uint32_t j = 0; moreElements(stream, j, values, "white-list value"); ++j) {
            std::string value = stream.readString();
            // The entry is created with the first value, so a key announcing 0 values leaves none
            // behind. A key that appears twice finds its existing entry and its new values are
            // appended. The pointer stays good because nothing else is inserted into entries
            // during the inner loop.
            if (slot == nullptr) {
                slot = &decoded->entries[key];
            }
            slot->push_back(std::move(value));
        }
    }
    whiteList = std::move(decoded);
}

}  // namespace VantorServicesTransport
