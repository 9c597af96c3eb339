/*
 * Converts between JSON trees and C++ values with templates that choose a branch by type at
 * compile time. fromJson() and toJson() recurse directly into optionals, vectors and maps, and go
 * through readRecord() and writeFields() for records, which walk the field list in
 * RecordDescription and call back for the members. Problems go to the ErrorContext handed down,
 * and a child context per member or element extends the path. A number, bool or string of the
 * wrong type leaves its target unchanged, and reading goes on with the next member.
 */
#pragma once
// Reading described values from JSON and writing them to JSON:
//
//   reflection::ErrorContext errors([&] { return path; });
//   model::Versions versions;                       // holds the defaults
//   reflection::readJsonText(versions, text, errors);
//   for (const auto& [where, message] : errors.errors()) { LOG_ERROR(...) << where << ": " <<
//   message; }
//
//   std::string text = reflection::writeJsonText(reflection::toJson(versions));
//
// Reading never throws and never stops at the first problem: each problem is
// recorded as (path, message) and the value keeps what could be read. Keys
// match ignoring letter case, own fields before the base record's; absent
// members keep their values; JSON null empties an optional. Writing leaves out
// empty optionals and empty maps, writes every vector (also empty) and puts a
// record's own and base fields into one object. Any thread; no locks.

#include "common/src/reflection/ErrorContext.h"
#include "common/src/reflection/Reflection.h"

#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace reflection {

// Strict parsing: comments allowed, a repeated key fails. A failure is recorded
// as one error under the context's path; the result is what the parser built.
bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context);

// Tab-indented text with members in ascending byte order of their keys.
std::string writeJsonText(const Json::Value& value);

template <typename T>
void fromJson(T& value, Json::Value& json, ErrorContext& context);

// Declared ahead because writeFields() calls it for field types such as int, for which
// argument-dependent lookup would not find a later declaration.
template <typename T>
Json::Value toJson(const T& value);

// Parses the text and reads it into the value, also after a parse failure.
template <typename T>
void readJsonText(T& value, std::string_view text, ErrorContext& context) {
    Json::Value json;
    parseJson(json, text, context);
    // After a failed parse json may still be null. A record without hooks then adds "Expected
    // object" under the same path, and an optional is emptied.
    fromJson(value, json, context);
}

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename U, typename A>
struct IsVector<std::vector<U, A>> : std::true_type {};

// Matches only maps keyed by std::string, since JSON member names are strings; a map with another
// key type falls through to the static_assert in fromJson() and toJson().
template <typename T>
struct IsStringMap : std::false_type {};
template <typename U, typename C, typename A>
struct IsStringMap<std::map<std::string, U, C, A>> : std::true_type {};

// A signed 64-bit form of a JSON number, or nothing when it has none.
std::optional<std::int64_t> asInt64(const Json::Value& json);
std::optional<std::uint64_t> asUInt64(const Json::Value& json);
bool isNegativeInteger(const Json::Value& json);

// Goes through a 64-bit integer first and compares that with the limits of T, so the final cast
// cannot change the number. For a 32-bit signed T, 3000000000 fits the wide form but exceeds
// 2147483647, so an error is recorded and value stays as it was. Fractions are cut, so 7.9 is read
// as 7.
template <typename T>
void readInteger(T& value, const Json::Value& json, ErrorContext& context) {
    if constexpr (std::is_signed_v<T>) {
        if (!json.isNumeric()) {
            context.error("Expected integer");
            return;
        }
        auto wide = asInt64(json);
        if (!wide || *wide < std::numeric_limits<T>::min() ||
            *wide > std::numeric_limits<T>::max()) {
            context.error("Value out of range");
            return;
        }
        value = static_cast<T>(*wide);
    } else {
        // Any negative whole number in the 64-bit range is reported as out of range, while a
        // non-number gets the "Expected non-negative integer" text below.
        if (isNegativeInteger(json)) {
            context.error("Value out of range");
            return;
        }
        if (!json.isNumeric()) {
            context.error("Expected non-negative integer");
            return;
        }
        auto wide = asUInt64(json);
        if (!wide || *wide > std::numeric_limits<T>::max()) {
            context.error("Value out of range");
            return;
        }
        value = static_cast<T>(*wide);
    }
}

// Tries the record's own fields in their listed order and moves to the base only if none matched,
// so an own field hides a base field of the same key. Returns whether a field claimed the name,
// even if reading its value then failed. matchedKey receives the description's spelling, not the
// one in the JSON, which lets readRecord() count "Port" and "port" as one field.
template <typename Record>
bool readField(Record& record, const std::string& name, Json::Value& json, ErrorContext& context,
               std::string_view& matchedKey) {
    bool found = false;
    std::apply(
        [&](const auto&... field) {
            auto tryField = [&](const auto& f) {
                // The fold below visits every field regardless, so testing found first is what
                // keeps a second match from being read.
                if (!found && equalsIgnoreAsciiCase(f.key, name)) {
                    found = true;
                    matchedKey = f.key;
                    fromJson(record.*(f.member), json, context);
                }
            };
            (tryField(field), ...);
        },
        RecordDescription<Record>::fields());
    using Base = typename RecordDescription<Record>::Base;
    if constexpr (!std::is_void_v<Base>) {
        if (!found) {
            return readField(static_cast<Base&>(record), name, json, context, matchedKey);
        }
    }
    return found;
}

template <typename Record>
void writeFields(const Record& record, Json::Value& object) {
    std::apply(
        [&](const auto&... field) {
            auto writeOne = [&](const auto& f) {
                Json::Value member = toJson(record.*(f.member));
                // A null member, such as an empty optional or a map with nothing to write, is
                // skipped here; this is how absent values stay out of the text.
                if (!member.isNull()) {
                    object[std::string(f.key)] = std::move(member);
                }
            };
            (writeOne(field), ...);
        },
        RecordDescription<Record>::fields());
    using Base = typename RecordDescription<Record>::Base;
    if constexpr (!std::is_void_v<Base>) {
        // The base writes into the same object, so its members end up beside the record's own and
        // not nested below them.
        writeFields(static_cast<const Base&>(record), object);
    }
}

// Runs the hooks, then accepts either a string, if the type parses from one, or an object whose
// members are matched to fields one by one. Unknown and empty names are reported and skipped
// without stopping the loop. The duplicate check waits until the end, when the tally is complete.
template <typename Record>
void readRecord(Record& record, Json::Value& json, ErrorContext& context) {
    // Hooks come before the type checks, so a change one makes to json is already in place when
    // its form is examined.
    for (const PreReadHook& hook : preReadHooks<Record>()) {
        hook(json);
    }
    if constexpr (ParsesFromString<Record>) {
        if (json.isString()) {
            FromString<Record>::parse(record, json.asString());
            return;
        }
    }
    if (!json.isObject()) {
        context.error("Expected object");
        return;
    }
    std::map<std::string_view, int> tally;
    for (const std::string& name : json.getMemberNames()) {
        if (name.empty()) {
            ErrorContext child(context, ".");
            child.error("Invalid component entry key, expected string");
            continue;
        }
        ErrorContext child(context, "." + name);
        std::string_view key;
        if (!readField(record, name, json[name], child, key)) {
            child.error("Unknown key");
            continue;
        }
        // child shares the set of context, so hasErrors() also sees errors from earlier members. A
        // member is therefore counted only while that whole set is empty; with {"Port": 1, "port":
        // 2} and no error so far, the tally for the field reaches 2.
        if (!child.hasErrors()) {
            ++tally[key];
        }
    }
    for (const auto& [key, count] : tally) {
        if (count > 1) {
            // Names the field by its described key, because the JSON may have used several
            // spellings. The value from the last matching member read has already been stored by
            // now.
            ErrorContext child(context, "." + std::string(key));
            child.error("Field has multiple values");
        }
    }
}

}  // namespace detail

template <typename T>
void fromJson(T& value, Json::Value& json, ErrorContext& context) {
    // bool must be tested before the integral branch, because std::is_integral_v<bool> is true as
    // well.
    if constexpr (std::is_same_v<T, bool>) {
        if (json.isBool()) {
            value = json.asBool();
        } else {
            context.error("Expected boolean value");
        }
    } else if constexpr (std::is_integral_v<T>) {
        detail::readInteger(value, json, context);
    } else if constexpr (std::is_same_v<T, double>) {
        if (json.isNumeric()) {
            value = json.asDouble();
        } else {
            context.error("Expected double-precision floating-point number");
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (json.isString()) {
            value = json.asString();
        } else {
            context.error("Expected string value");
        }
    } else if constexpr (DescribedEnum<T>) {
        if (!json.isString()) {
            context.error("Expected enum name");
        } else if (!enumFromString(value, json.asString())) {
            context.error("Invalid enum value");
        }
    } else if constexpr (detail::IsOptional<T>::value) {
        if (json.isNull()) {
            value.reset();
            return;
        }
        // A value already present is kept and read into: a record holding a=1 and b=2 that meets
        // {"b": 3} ends with a=1 and b=3. An empty optional is filled first and stays filled even
        // if the read below fails.
        if (!value) {
            value.emplace();
        }
        fromJson(*value, json, context);
    } else if constexpr (detail::IsVector<T>::value) {
        if (!json.isArray()) {
            context.error("Expected array");
            return;
        }
        // The empty text adds nothing to the path, so an element still appears as "list[2]". The
        // separate set keeps errors from before this array out of the hasErrors() test in
        // readRecord() for its elements.
        ErrorContext scope(ErrorContext::Scope{}, context, "");
        // Elements that remain keep their contents, so members absent from the JSON retain earlier
        // values; surplus elements are dropped and new ones start with their defaults.
        value.resize(json.size());
        for (Json::ArrayIndex i = 0; i < json.size(); ++i) {
            ErrorContext child(scope, "[" + std::to_string(i) + "]");
            if constexpr (std::is_same_v<typename T::value_type, bool>) {
                // std::vector<bool> hands out proxies, which cannot bind to the bool& that
                // fromJson() takes. The bit is copied out and back, and an element of the wrong
                // type writes its old value again.
                bool bit = value[i];
                fromJson(bit, json[i], child);
                value[i] = bit;
            } else {
                fromJson(value[i], json[i], child);
            }
        }
        scope.mergeIntoParent();
    } else if constexpr (detail::IsStringMap<T>::value) {
        if (!json.isObject()) {
            context.error("Expected object");
            return;
        }
        ErrorContext scope(ErrorContext::Scope{}, context, "");
        for (const std::string& name : json.getMemberNames()) {
            ErrorContext child(scope, "[" + name + "]");
            // value[name] creates a missing entry before reading, so the key exists afterwards
            // even if its value was rejected. Entries the JSON does not mention stay in the map.
            fromJson(value[name], json[name], child);
        }
        scope.mergeIntoParent();
    } else {
        static_assert(DescribedRecord<T>, "the type has no JSON description");
        detail::readRecord(value, json, context);
    }
}

// Returns a null Json::Value for "nothing to write"; writeFields() and the map branch leave such
// members out, whereas the vector branch stores them.
template <typename T>
Json::Value toJson(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return Json::Value(value);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            return Json::Value(static_cast<Json::UInt64>(value));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return Json::Value(static_cast<Json::Int64>(value));
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            return Json::Value(static_cast<Json::UInt>(value));
        } else {
            return Json::Value(static_cast<Json::Int>(value));
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        return Json::Value(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return Json::Value(value);
    } else if constexpr (DescribedEnum<T>) {
        return Json::Value(std::string(enumToString(value)));
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? toJson(*value) : Json::Value();
    } else if constexpr (detail::IsVector<T>::value) {
        Json::Value array(Json::arrayValue);
        for (const auto& element : value) {
            // An empty optional is appended as null, so later elements keep their positions. The
            // cast makes T deduce as the element type even where iterating a std::vector<bool>
            // yields a proxy.
            array.append(toJson(static_cast<const typename T::value_type&>(element)));
        }
        return array;
    } else if constexpr (detail::IsStringMap<T>::value) {
        Json::Value object;  // stays null, and so left out, when nothing is set
        for (const auto& [key, element] : value) {
            Json::Value member = toJson(element);
            if (!member.isNull()) {
                object[key] = std::move(member);
            }
        }
        return object;
    } else {
        static_assert(DescribedRecord<T>, "the type has no JSON description");
        // Starting as an object and not as null means a record whose members are all left out is
        // still written as {}.
        Json::Value object(Json::objectValue);
        detail::writeFields(value, object);
        return object;
    }
}

}  // namespace reflection
