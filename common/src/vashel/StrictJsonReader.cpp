/*
 * Turns JSON text into typed values and collects mismatches instead of stopping at the first.
 * parse builds the tree, readRecord matches an object's members to the declared fields, and each
 * read overload checks one value; all of them report through the Context they are given. A scalar
 * that fails its check leaves its target untouched, so the target alone does not show the failure:
 * the caller has to consult the ErrorList, for instance through reportErrors, before using the
 * record.
 */
#include "common/src/vashel/StrictJsonReader.h"

#include <limits>
#include <memory>

#include "common/src/utils/logging/Log.h"
#include "common/src/vashel/AsciiCase.h"

namespace vashel::json {
namespace {

// Converts a JSON number to a signed 64-bit value, reals truncated toward zero.
std::optional<std::int64_t> toSigned(const Json::Value& value) {
    // isInt64 also holds for whole reals such as 5.0. An integer that gets past this test and
    // satisfies isUInt64 is above the signed maximum, so it has no signed value.
    if (value.isInt64()) {
        return value.asInt64();
    }
    if (value.isUInt64()) {
        return std::nullopt;
    }
    const double real = value.asDouble();
    // Written as a negated range test so that NaN fails it too. The cast below is undefined
    // outside this range; inside it, -1.5 gives -1.
    if (!(real > -9223372036854775808.0 && real < 9223372036854775808.0)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(real);
}

std::optional<std::uint64_t> toUnsigned(const Json::Value& value) {
    if (value.isUInt64()) {
        return value.asUInt64();
    }
    if (value.isInt64()) {
        return std::nullopt;
    }
    const double real = value.asDouble();
    // The cast drops the fraction, so -0.5 is accepted and gives 0, while -1 was already turned
    // away above as a signed integer.
    if (!(real > -1.0 && real < 18446744073709551616.0)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(real);
}

template <typename T>
void readUnsigned(const Json::Value& value, const Context& context, T& out) {
    if (value.isNumeric() && value.isInt64() && value.asInt64() < 0) {
        context.fail("Value out of range");
        return;
    }
    // The separate isBool test refuses true and false whatever isNumeric says of them.
    if (!value.isNumeric() || value.isBool()) {
        context.fail("Expected non-negative integer");
        return;
    }
    const auto number = toUnsigned(value);
    if (!number || *number > std::numeric_limits<T>::max()) {
        context.fail("Value out of range");
        return;
    }
    out = static_cast<T>(*number);
}

}  // namespace

Json::Value parse(std::string_view text, const Context& context) {
    Json::CharReaderBuilder builder;
    // This catches only keys spelled exactly alike; keys that differ in case pass here and are
    // counted in readRecord.
    builder["rejectDupKeys"] = true;
    builder["allowTrailingCommas"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string error;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &error)) {
        context.fail(error);
        return Json::Value();
    }
    return root;
}

void read(const Json::Value& value, const Context& context, std::uint32_t& out) {
    readUnsigned(value, context, out);
}

void read(const Json::Value& value, const Context& context, std::uint64_t& out) {
    readUnsigned(value, context, out);
}

void read(const Json::Value& value, const Context& context, std::int32_t& out) {
    if (!value.isNumeric() || value.isBool()) {
        context.fail("Expected integer");
        return;
    }
    const auto number = toSigned(value);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max()) {
        context.fail("Value out of range");
        return;
    }
    out = static_cast<std::int32_t>(*number);
}

void read(const Json::Value& value, const Context& context, bool& out) {
    if (!value.isBool()) {
        context.fail("Expected boolean value");
        return;
    }
    out = value.asBool();
}

void read(const Json::Value& value, const Context& context, std::string& out) {
    if (!value.isString()) {
        context.fail("Expected string value");
        return;
    }
    out = value.asString();
}

void readRecord(const Json::Value& value, const Context& context,
                const std::vector<Field>& fields) {
    if (!value.isObject()) {
        context.fail("Expected object");
        return;
    }
    std::map<std::string, int> tally;
    for (const std::string& name : value.getMemberNames()) {
        const Context member = context.child("." + name);
        if (name.empty()) {
            member.fail("Invalid component entry key, expected string");
            continue;
        }
        const Field* found = nullptr;
        for (const Field& candidate : fields) {
            if (equalIgnoringAsciiCase(candidate.key, name)) {
                found = &candidate;
                break;
            }
        }
        if (!found) {
            member.fail("Unknown key");
            continue;
        }
        // Counted under the declared key, so "Url" and "url" add to one tally and are reported
        // below as multiple values. Both are still read, the later one overwriting the earlier.
        ++tally[found->key];
        found->read(value[name], member);
    }
    for (const auto& [key, count] : tally) {
        if (count > 1) {
            context.child("." + key).fail("Field has multiple values");
        }
    }
}

bool reportErrors(const ErrorList& errors, std::string_view prefix) {
    for (const auto& [path, message] : errors.entries()) {
        LOG_ERROR(parsing) << prefix << path << ": " << message;
    }
    return errors.empty();
}

}  // namespace vashel::json
