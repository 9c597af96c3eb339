/*
 * Turns text into a JsonCpp tree and back, and converts JSON numbers to 64-bit integers for
 * readInteger(). The conversions cut fractions toward zero and return nothing when no fitting
 * integer exists, leaving the error report to the caller.
 */
#include "common/src/reflection/Json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>
#include <sstream>

namespace reflection {

bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context) {
    // Drops whatever the caller's value held, so old members cannot survive a parse that fails
    // early.
    result = Json::Value();
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    builder["allowTrailingCommas"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string message;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &result, &message);
    } catch (const std::exception& e) {
        // The nesting limit is raised, not returned.
        message = e.what();
    }
    if (!parsed) {
        context.error(message);
    }
    return parsed;
}

std::string writeJsonText(const Json::Value& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

namespace detail {

namespace {

constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

}  // namespace

std::optional<std::int64_t> asInt64(const Json::Value& json) {
    if (json.isInt64()) {
        return json.asInt64();
    }
    if (json.isUInt64()) {
        return std::nullopt;  // above the signed maximum
    }
    if (json.isDouble()) {
        double truncated = std::trunc(json.asDouble());
        // The upper bound is exclusive because 2^63 - 1 has no exact double, and 2^63 itself would
        // overflow the cast. 3.9 gives 3 and -3.9 gives -3.
        if (std::isfinite(truncated) && truncated >= -twoTo63 && truncated < twoTo63) {
            return static_cast<std::int64_t>(truncated);
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> asUInt64(const Json::Value& json) {
    if (json.isUInt64()) {
        return json.asUInt64();
    }
    if (json.isDouble()) {
        double truncated = std::trunc(json.asDouble());
        // The sign is tested before truncation: -0.5 truncates to -0.0, which would pass a test
        // for >= 0.
        if (std::isfinite(json.asDouble()) && json.asDouble() >= 0 && truncated < twoTo64) {
            return static_cast<std::uint64_t>(truncated);
        }
    }
    return std::nullopt;
}

bool isNegativeInteger(const Json::Value& json) {
    if (json.isInt64()) {
        return json.asInt64() < 0;
    }
    if (json.type() == Json::realValue) {
        double number = json.asDouble();
        // -3.0 counts as a negative integer and -2.5 does not; readInteger() still turns -2.5
        // down, because asUInt64() returns nothing for it.
        return number < 0 && std::trunc(number) == number && number >= -twoTo63;
    }
    return false;
}

}  // namespace detail

}  // namespace reflection
