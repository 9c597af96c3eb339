/*
 * Fills memory known only by a type descriptor and an address from a JSON tree. fromJson() passes
 * to readValue(), which picks a reader by the descriptor's kind; the readers for optionals,
 * records, vectors and maps call readValue() again for what they contain. Each problem is recorded
 * with an ErrorKind in the context handed down, and reading continues with the next member or
 * element. Vectors and maps collect errors in a scope of their own and merge them into the
 * parent's set at the end.
 */
#include "common/src/reflection/JsonReader.h"

#include "common/src/reflection/Handles.h"
#include "common/src/reflection/PrimitiveDispatch.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace reflection {
namespace {

constexpr std::string_view expectedInteger = "Expected integer";
constexpr std::string_view expectedNonNegative = "Expected non-negative integer";
constexpr std::string_view outOfRange = "Value out of range";

// 2^63 and 2^64, exactly representable as doubles.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// Looks at the stored type alone, so booleans, null and strings are never taken for numbers.
bool isNumber(const Json::Value& json) {
    const auto type = json.type();
    return type == Json::intValue || type == Json::uintValue || type == Json::realValue;
}

// Brings the three ways JsonCpp stores a number to one std::int64_t, then checks the limits of
// Int. That check follows truncation: for an 8-bit target 127.9 becomes 127 and is stored, while
// 128.0 is out of range and leaves the value unchanged.
template <typename Int>
void readSigned(void* value, const Json::Value& json, ErrorContext& context) {
    if (!isNumber(json)) {
        context.error(ErrorKind::WrongType, expectedInteger);
        return;
    }
    std::int64_t number = 0;
    if (json.type() == Json::intValue) {
        number = json.asInt64();
    } else if (json.type() == Json::uintValue) {
        const std::uint64_t unsignedNumber = json.asUInt64();
        // Without this test the cast below would turn 2^63 into a negative number that could pass
        // the later range check.
        if (unsignedNumber > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            context.error(ErrorKind::OutOfRange, outOfRange);
            return;
        }
        number = static_cast<std::int64_t>(unsignedNumber);
    } else {
        const double real = json.asDouble();
        // Written as a negated range so that NaN, which fails every comparison, is rejected too.
        // 2^63 is excluded because it is one above the largest std::int64_t.
        if (!(real >= -twoTo63 && real < twoTo63)) {
            context.error(ErrorKind::OutOfRange, outOfRange);
            return;
        }
        number = static_cast<std::int64_t>(real);
    }
    if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) {
        context.error(ErrorKind::OutOfRange, outOfRange);
        return;
    }
    *static_cast<Int*>(value) = static_cast<Int>(number);
}

template <typename UInt>
void readUnsigned(void* value, const Json::Value& json, ErrorContext& context) {
    const auto type = json.type();
    // Has to come before asUInt64() below, which JsonCpp refuses for a negative integer by raising
    // an error.
    if (type == Json::intValue && json.asInt64() < 0) {
        context.error(ErrorKind::OutOfRange, outOfRange);
        return;
    }
    if (type == Json::realValue) {
        const double real = json.asDouble();
        // Covers negative whole numbers such as -3.0. A negative fraction like -0.5 passes on and
        // is stopped by the real >= 0 test, with the same error kind.
        if (real < 0 && real >= -twoTo63 && std::trunc(real) == real) {
            context.error(ErrorKind::OutOfRange, outOfRange);
            return;
        }
    }
    if (!isNumber(json)) {
        context.error(ErrorKind::WrongType, expectedNonNegative);
        return;
    }
    std::uint64_t number = 0;
    if (type == Json::intValue || type == Json::uintValue) {
        number = json.asUInt64();
    } else {
        const double real = json.asDouble();
        if (!(real >= 0 && real < twoTo64)) {
            context.error(ErrorKind::OutOfRange, outOfRange);
            return;
        }
        number = static_cast<std::uint64_t>(real);
    }
    // The fraction is already gone here, so for an 8-bit target 255.9 is stored as 255 and 256.0
    // is rejected.
    if (number > std::numeric_limits<UInt>::max()) {
        context.error(ErrorKind::OutOfRange, outOfRange);
        return;
    }
    *static_cast<UInt*>(value) = static_cast<UInt>(number);
}

void readBool(void* value, const Json::Value& json, ErrorContext& context) {
    // asBool() would also convert numbers, so the type is checked first to keep 1 from being read
    // as true.
    if (!json.isBool()) {
        context.error(ErrorKind::WrongType, "Expected boolean value");
        return;
    }
    *static_cast<bool*>(value) = json.asBool();
}

void readFloat(void* value, const Json::Value& json, ErrorContext& context) {
    if (!isNumber(json)) {
        context.error(ErrorKind::WrongType, "Expected floating-point number");
        return;
    }
    float result = 0;
    if (json.type() == Json::intValue) {
        result = static_cast<float>(json.asInt64());
    } else if (json.type() == Json::uintValue) {
        result = static_cast<float>(json.asUInt64());
    } else {
        // Narrowing a double beyond the float range is undefined; it means infinity.
        const double real = json.asDouble();
        constexpr double largest = std::numeric_limits<float>::max();
        // 1e39 becomes positive infinity and -1e39 negative infinity, with no error recorded. NaN
        // fails both comparisons and takes the plain cast.
        if (real > largest || real < -largest) {
            result = real > 0 ? std::numeric_limits<float>::infinity()
                              : -std::numeric_limits<float>::infinity();
        } else {
            result = static_cast<float>(real);
        }
    }
    *static_cast<float*>(value) = result;
}

void readDouble(void* value, const Json::Value& json, ErrorContext& context) {
    if (!isNumber(json)) {
        context.error(ErrorKind::WrongType, "Expected double-precision floating-point number");
        return;
    }
    *static_cast<double*>(value) = json.asDouble();
}

void readString(void* value, const Json::Value& json, ErrorContext& context) {
    // asString() would turn the number 5 into "5", so anything but a real string is stopped here.
    if (!json.isString()) {
        context.error(ErrorKind::WrongType, "Expected string value");
        return;
    }
    *static_cast<std::string*>(value) = json.asString();
}

template <typename T>
void readPrimitiveAs(void* value, const Json::Value& json, ErrorContext& context) {
    // bool is tested first because it also counts as an integral type and would otherwise be read
    // as an unsigned number.
    if constexpr (std::is_same_v<T, bool>) {
        readBool(value, json, context);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        readSigned<T>(value, json, context);
    } else if constexpr (std::is_integral_v<T>) {
        readUnsigned<T>(value, json, context);
    } else if constexpr (std::is_same_v<T, float>) {
        readFloat(value, json, context);
    } else if constexpr (std::is_same_v<T, double>) {
        readDouble(value, json, context);
    } else {
        readString(value, json, context);
    }
}

// Any primitive descriptor other than the twelve is passed over without an error.
void readPrimitive(const TypeInfo& type, void* value, const Json::Value& json,
                   ErrorContext& context) {
    // visitPrimitive() passes a tag whose nested type names the C++ type, which readPrimitiveAs()
    // then casts value to; the memory must really hold that type.
    detail::visitPrimitive(type, [&](auto primitive) {
        readPrimitiveAs<typename decltype(primitive)::type>(value, json, context);
    });
}

// Declared ahead because the readers for optionals, records, vectors and maps call it, and it
// calls them in turn.
void readValue(const TypeInfo& type, void* value, Json::Value& json, ErrorContext& context);

void readEnum(const EnumTypeInfo& info, void* value, const Json::Value& json,
              ErrorContext& context) {
    if (!json.isString()) {
        context.error(ErrorKind::WrongType, "Expected enum name");
        return;
    }
    const char* begin = nullptr;
    const char* end = nullptr;
    // Yields pointers into the JSON value's own text, so the name is compared without a copy. If
    // neither pointer is set, both stay null and the view is empty.
    json.getString(&begin, &end);
    if (!detail::EnumRef(value, info).fromString(std::string_view(begin, end - begin))) {
        context.error(ErrorKind::InvalidValue, "Invalid enum value");
    }
}

void readOptional(const OptionalTypeInfo& info, void* value, Json::Value& json,
                  ErrorContext& context) {
    detail::OptionalRef optional(value, info);
    if (json.isNull()) {
        optional.reset();
        return;
    }
    // The old content is kept when there is some, so a nested record is updated member by member
    // and not started afresh. An optional filled here remains filled even if the read that follows
    // records an error.
    if (!optional.hasValue()) {
        optional.emplace();
    }
    readValue(optional.valueType(), optional.get(), json, context);
}

// Applies the hooks, then the string form, then the members of an object. value must be the start
// of the record that info describes, since fields are reached by adding their offsets to it.
void readRecord(const StructTypeInfo& info, void* value, Json::Value& json, ErrorContext& context) {
    for (const auto& hook : info.preReadHooks) {
        hook(json);
    }
    detail::StructRef record(value, info);
    // A type without a string parser lets a JSON string fall through to the object check, which
    // reports it as a wrong type.
    if (json.isString() && record.hasFromString()) {
        record.fromString(json.asString());
        return;
    }
    if (!json.isObject()) {
        context.error(ErrorKind::WrongType, "Expected object");
        return;
    }
    std::map<std::string_view, int> hits;
    for (auto member = json.begin(); member != json.end(); ++member) {
        const char* nameEnd = nullptr;
        const char* nameBegin = member.memberName(&nameEnd);
        // Views the key stored inside json, and child views it in turn, so members must not be
        // added to or removed from this object while the loop runs.
        const std::string_view name(nameBegin, nameEnd - nameBegin);
        // Created before the name is checked so that errors about the name carry it too; an empty
        // name under "cfg" is reported as "cfg.".
        ErrorContext child(context, PathElement::member(name));
        if (name.empty()) {
            child.error(ErrorKind::InvalidKey, "Invalid component entry key, expected string");
            continue;
        }
        const auto found = findField(info, name);
        if (!found) {
            child.error(ErrorKind::UnknownKey, "Unknown key");
            continue;
        }
        const FieldInfo& field = found->field();
        readValue(*field.type, static_cast<char*>(value) + field.offset, *member, child);
        // The set behind child is shared with context, so this asks whether anything has been
        // recorded there so far, not just for this member. Once the set holds an error, later
        // members are no longer counted in hits.
        if (!child.hasErrors()) {
            // Counting by the descriptor's key brings different spellings together: "Port" and
            // "port" matching one field give 2, and the loop below reports that once.
            ++hits[field.key];
        }
    }
    for (const auto& [key, count] : hits) {
        if (count > 1) {
            ErrorContext child(context, PathElement::member(key));
            child.error(ErrorKind::DuplicateField, "Field has multiple values");
        }
    }
}

void readVector(const VectorTypeInfo& info, void* value, Json::Value& json, ErrorContext& context) {
    if (!json.isArray()) {
        context.error(ErrorKind::WrongType, "Expected array");
        return;
    }
    detail::VectorRef vector(value, info);
    // A set of its own lets records inside the array count their members even if errors were
    // recorded before the array. The element adds nothing to the path.
    ErrorContext scope(context, PathElement::none(), ErrorContext::scope);
    const std::size_t length = json.size();
    // Elements that remain after resizing are read into as they are, so members absent from the
    // JSON keep earlier values.
    if (vector.size() != length) {
        vector.resize(length);
    }
    // Compares addresses, which works because the bool descriptor is a single shared object. Such
    // vectors have to go through bit() and setBit(), as their elements cannot be pointed to.
    const bool packed = &vector.elementType() == &detail::rawTypeInfoStorage<bool>();
    for (Json::ArrayIndex i = 0; i < length; ++i) {
        ErrorContext child(scope, PathElement::index(i));
        if (packed) {
            // A non-boolean element keeps its previous value.
            bool bit = vector.bit(i);
            readBool(&bit, json[i], child);
            vector.setBit(i, bit);
        } else {
            readValue(vector.elementType(), vector.element(i), json[i], child);
        }
    }
    if (scope.hasErrors()) {
        scope.mergeIntoParent();
    }
}

void readMap(const MapTypeInfo& info, void* value, Json::Value& json, ErrorContext& context) {
    if (!json.isObject()) {
        context.error(ErrorKind::WrongType, "Expected object");
        return;
    }
    detail::MapRef map(value, info);
    ErrorContext scope(context, PathElement::none(), ErrorContext::scope);
    for (auto member = json.begin(); member != json.end(); ++member) {
        // Held as a string for the whole iteration, because the map calls take one and child only
        // views the key. It is declared before child and therefore outlives it.
        const std::string name = member.name();
        ErrorContext child(scope, PathElement::key(name));
        void* element = map.element(name);
        // A missing key is inserted first and then looked up again to get its address. The entry
        // stays even if its value is rejected, and entries the JSON does not name are left alone.
        if (element == nullptr) {
            map.insert(name);
            element = map.element(name);
        }
        readValue(map.valueType(), element, *member, child);
    }
    if (scope.hasErrors()) {
        scope.mergeIntoParent();
    }
}

// The kind decides which info accessor may be used, so each case pairs a kind with its own
// accessor and reader. A kind outside these cases does nothing and records no error.
void readValue(const TypeInfo& type, void* value, Json::Value& json, ErrorContext& context) {
    switch (type.kind) {
        case TypeKind::Enum:
            readEnum(*type.enumInfo(), value, json, context);
            return;
        case TypeKind::Optional:
            readOptional(*type.optionalInfo(), value, json, context);
            return;
        case TypeKind::Struct:
            readRecord(*type.structInfo(), value, json, context);
            return;
        case TypeKind::Vector:
            readVector(*type.vectorInfo(), value, json, context);
            return;
        case TypeKind::Map:
            readMap(*type.mapInfo(), value, json, context);
            return;
        case TypeKind::Primitive:
            readPrimitive(type, value, json, context);
            return;
    }
}

}  // namespace

// The entry point for callers: value must point to a live object of the type described by type.
// json is not const because pre-read hooks receive it and may change it.
void fromJson(const TypeInfo& type, void* value, Json::Value& json, ErrorContext& context) {
    readValue(type, value, json, context);
}

}  // namespace reflection
