#pragma once
// The records carried by the telemetry commands: the game's events with their
// typed properties, and the white list the launcher configures the game with.
//
// Threads: plain values. Commands share a decoded record between copies and
// never change it after decoding, so copies may be read on any thread.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VantorServicesTransport {

enum class TelemetryValueType : std::uint16_t {
    Bool = 0,
    Float = 1,
    Int32 = 2,
    UInt32 = 3,
    String = 4,
};

// One typed value. `type` is kept as received, so a code above 4 is possible
// and reads as no value.
struct TelemetryProperty {
    std::string name;
    TelemetryValueType type = TelemetryValueType::Bool;
    std::uint32_t value = 0;  // the 4 value bytes: bool, float, int32 or uint32 by `type`
    std::string text;         // the value when `type` is String

    static TelemetryProperty ofBool(std::string name, bool value);
    static TelemetryProperty ofFloat(std::string name, float value);
    static TelemetryProperty ofInt32(std::string name, std::int32_t value);
    static TelemetryProperty ofUInt32(std::string name, std::uint32_t value);
    static TelemetryProperty ofString(std::string name, std::string text);

    bool asBool() const;
    float asFloat() const;
    // A float outside the target's range gives its nearest limit, NaN gives 0.
    std::int32_t asInt32() const;
    std::uint32_t asUInt32() const;
    std::string asString() const;

    bool operator==(const TelemetryProperty&) const = default;
};

struct TaggedTelemetryProperty : TelemetryProperty {
    std::uint16_t tag = 0;

    TaggedTelemetryProperty() = default;
    TaggedTelemetryProperty(TelemetryProperty property, std::uint16_t tag)
        : TelemetryProperty(std::move(property)), tag(tag) {}

    bool operator==(const TaggedTelemetryProperty&) const = default;
};

struct SendTelemetryCmdEvent {
    std::string eventText;
    std::string eventName;
    bool firstFlag = false;
    std::int32_t number = 0;
    std::unordered_map<std::string, TelemetryProperty> properties;
    std::unordered_map<std::string, TaggedTelemetryProperty> taggedProperties;
    bool secondFlag = false;

    SendTelemetryCmdEvent(std::string eventText, std::string eventName)
        : eventText(std::move(eventText)), eventName(std::move(eventName)) {}

    bool operator==(const SendTelemetryCmdEvent&) const = default;
};

struct ConfigureTelemetryCmdWhiteList {
    std::uint8_t enabled = 0;
    // The values of each key, keys in ascending byte order. Each key is held
    // once, so what a decoded frame makes stays in proportion to its bytes.
    std::map<std::string, std::vector<std::string>> entries;

    explicit ConfigureTelemetryCmdWhiteList(std::uint8_t enabled) : enabled(enabled) {}

    void add(const std::string& key, std::string value);

    bool operator==(const ConfigureTelemetryCmdWhiteList&) const = default;
};

}  // namespace VantorServicesTransport
