/*
 * Builds telemetry values and reads them back, keeping each numeric kind as the same 32 raw bits
 * in `value`. The factories go through make(), which pairs those bits with a `type`; the accessors
 * switch on that `type` to reinterpret or convert them, so `value` means nothing without it. A
 * string lives in `text` and leaves `value` at 0. A type code outside the enum matches no case and
 * falls through to the neutral result after each switch.
 */
#include "launcher/core/game/bridge/transport/Telemetry.h"

#include <bit>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace VantorServicesTransport {

namespace {

TelemetryProperty make(std::string name, TelemetryValueType type, std::uint32_t value,
                       std::string text = {}) {
    TelemetryProperty property;
    property.name = std::move(name);
    property.type = type;
    property.value = value;
    property.text = std::move(text);
    return property;
}

// Float-to-integer casts of NaN or out-of-range values are undefined; the
// accessors saturate instead.
template <typename Integer>
Integer truncateSaturated(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // A double holds both 32-bit limits exactly, while a float would round 2147483647 up to
    // 2147483648. With the limits themselves caught below, the final cast only sees values
    // strictly inside the range: 3e9f as int32 gives 2147483647, and -1.5f as uint32 gives 0.
    const double wide = std::trunc(static_cast<double>(value));
    if (wide <= static_cast<double>(std::numeric_limits<Integer>::min())) {
        return std::numeric_limits<Integer>::min();
    }
    if (wide >= static_cast<double>(std::numeric_limits<Integer>::max())) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(wide);
}

}  // namespace

TelemetryProperty TelemetryProperty::ofBool(std::string name, bool value) {
    return make(std::move(name), TelemetryValueType::Bool, value ? 1u : 0u);
}

TelemetryProperty TelemetryProperty::ofFloat(std::string name, float value) {
    // Stores the bit pattern, not the number: 1.0f becomes 0x3F800000. A plain conversion would
    // lose the fraction.
    return make(std::move(name), TelemetryValueType::Float, std::bit_cast<std::uint32_t>(value));
}

TelemetryProperty TelemetryProperty::ofInt32(std::string name, std::int32_t value) {
    return make(std::move(name), TelemetryValueType::Int32, static_cast<std::uint32_t>(value));
}

TelemetryProperty TelemetryProperty::ofUInt32(std::string name, std::uint32_t value) {
    return make(std::move(name), TelemetryValueType::UInt32, value);
}

TelemetryProperty TelemetryProperty::ofString(std::string name, std::string text) {
    return make(std::move(name), TelemetryValueType::String, 0, std::move(text));
}

bool TelemetryProperty::asBool() const {
    switch (type) {
        case TelemetryValueType::Bool:
        case TelemetryValueType::Int32:
        case TelemetryValueType::UInt32:
            return value != 0;
        case TelemetryValueType::Float:
            // Compared as a float because negative zero has a non-zero bit pattern yet must read
            // as false. NaN reads as true.
            return std::bit_cast<float>(value) != 0.0f;
        case TelemetryValueType::String:
            // Only the exact text "false" is false; "", "0" and "False" all read as true.
            return text != "false";
    }
    return false;
}

float TelemetryProperty::asFloat() const {
    switch (type) {
        case TelemetryValueType::Bool:
            return value != 0 ? 1.0f : 0.0f;
        case TelemetryValueType::Float:
            return std::bit_cast<float>(value);
        case TelemetryValueType::Int32:
            // The signed cast comes first so that stored bits 4294967295 read as -1, not as about
            // 4.29e9.
            return static_cast<float>(static_cast<std::int32_t>(value));
        case TelemetryValueType::UInt32:
            return static_cast<float>(value);
        case TelemetryValueType::String:
            break;
    }
    return 0.0f;
}

std::int32_t TelemetryProperty::asInt32() const {
    switch (type) {
        case TelemetryValueType::Bool:
            return value != 0 ? 1 : 0;
        case TelemetryValueType::Float:
            return truncateSaturated<std::int32_t>(std::bit_cast<float>(value));
        case TelemetryValueType::Int32:
        case TelemetryValueType::UInt32:
            // Integer kinds are reinterpreted, not saturated: a UInt32 of 4294967295 reads as -1,
            // while a Float of that size is clamped to 2147483647.
            return static_cast<std::int32_t>(value);
        case TelemetryValueType::String:
            break;
    }
    return 0;
}

std::uint32_t TelemetryProperty::asUInt32() const {
    switch (type) {
        case TelemetryValueType::Bool:
            return value != 0 ? 1u : 0u;
        case TelemetryValueType::Float:
            return truncateSaturated<std::uint32_t>(std::bit_cast<float>(value));
        case TelemetryValueType::Int32:
        case TelemetryValueType::UInt32:
            return value;
        case TelemetryValueType::String:
            break;
    }
    return 0;
}

std::string TelemetryProperty::asString() const {
    switch (type) {
        case TelemetryValueType::Bool:
            return value != 0 ? "true" : "false";
        case TelemetryValueType::Float: {
            std::ostringstream out;
            // The classic locale keeps "." as the decimal point whatever the global locale is. The
            // stream's default precision gives six significant digits, so 1234567.0f prints as
            // "1.23457e+06".
            out.imbue(std::locale::classic());
            out << std::bit_cast<float>(value);
            return out.str();
        }
        case TelemetryValueType::Int32:
            return std::to_string(static_cast<std::int32_t>(value));
        case TelemetryValueType::UInt32:
            return std::to_string(value);
        case TelemetryValueType::String:
            return text;
    }
    return {};
}

void ConfigureTelemetryCmdWhiteList::add(const std::string& key, std::string value) {
    // The first value for a key creates its list; later ones are appended in call order,
    // duplicates included.
    entries[key].push_back(std::move(value));
}

}  // namespace VantorServicesTransport
