#pragma once
// Describing records and enums once, beside their types, so that they can be
// read from and written to JSON (see Json.h):
//
//   struct Resolution { std::uint32_t width = 0; std::uint32_t height = 0; };
//   VANTOR_REFLECT_RECORD(Resolution, width, height)
//
//   struct GameVersion : VersionManifestEntry { std::string mainClass; ... };
//   VANTOR_REFLECT_DERIVED(GameVersion, VersionManifestEntry, mainClass, ...)
//
//   enum class RuleAction : std::int32_t { Allow = 0, Disallow };
//   VANTOR_REFLECT_ENUM(RuleAction, "RuleAction", Allow, Disallow)
//
// The member names are the JSON keys. Records stay plain value types: the
// description is a separate specialisation, written at global scope after the
// type. Enums are numbered from 0 in the listed order, which must be their
// declaration order (checked at compile time).
//
// A record may also read itself from a bare JSON string (specialise
// reflection::FromString<T> with `static void parse(T&, const std::string&)`)
// and may have pre-read hooks that rewrite its incoming JSON value
// (reflection::preReadHooks<T>(), appended to at start-up before any reading).
//
// Descriptions are compile-time data; reading and writing take no locks.

#include "common/src/reflection/ForEach.h"

#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace reflection {

// The empty base that records may carry; generic code does not need it.
struct ReflectedStruct {};

template <typename Owner, typename Member>
struct FieldDescription {
    std::string_view key;
    Member Owner::*member;
};

template <typename Owner, typename Member>
constexpr FieldDescription<Owner, Member> makeField(std::string_view key, Member Owner::*member) {
    return {key, member};
}

// Specialised by VANTOR_REFLECT_RECORD / VANTOR_REFLECT_DERIVED.
template <typename T>
struct RecordDescription;

// Specialised by VANTOR_REFLECT_ENUM.
template <typename E>
struct EnumDescription;

// Specialised by records that read a bare JSON string.
template <typename T>
struct FromString;

template <typename T>
concept DescribedRecord = requires {
    typename RecordDescription<T>::Base;
};

template <typename E>
concept DescribedEnum = std::is_enum_v<E> && requires {
    EnumDescription<E>::names;
};

template <typename T>
concept ParsesFromString = requires(T& record, const std::string& text) {
    FromString<T>::parse(record, text);
};

using PreReadHook = std::function<void(Json::Value&)>;

// The hooks run, in order, on a record's JSON value before its fields are read.
// Appended to only during start-up registration, before any JSON is read.
template <typename T>
std::vector<PreReadHook>& preReadHooks() {
    static std::vector<PreReadHook> hooks;
    return hooks;
}

template <DescribedEnum E>
constexpr std::string_view enumName() {
    return EnumDescription<E>::name;
}

// The value's name; "INVALID" for a value that has none.
template <DescribedEnum E>
constexpr std::string_view enumToString(E value) {
    const auto& names = EnumDescription<E>::names;
    auto index = static_cast<long long>(static_cast<std::underlying_type_t<E>>(value));
    if (index < 0 || index >= static_cast<long long>(names.size())) {
        return "INVALID";
    }
    return names[static_cast<std::size_t>(index)];
}

namespace detail {

constexpr char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

template <typename E, std::size_t N>
constexpr bool numberedInOrder(const std::array<E, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(values[i]) != i) {
            return false;
        }
    }
    return true;
}

}  // namespace detail

// (name, value) of every enumerator, in declaration order.
template <DescribedEnum E>
std::vector<std::pair<std::string_view, std::int64_t>> enumEntries() {
    std::vector<std::pair<std::string_view, std::int64_t>> entries;
    std::int64_t value = 0;
    for (std::string_view name : EnumDescription<E>::names) {
        entries.emplace_back(name, value++);
    }
    return entries;
}

// The first value whose name equals the text ignoring letter case.
template <DescribedEnum E>
constexpr bool enumFromString(E& value, std::string_view text) {
    const auto& names = EnumDescription<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (detail::equalsIgnoreAsciiCase(names[i], text)) {
            value = static_cast<E>(i);
            return true;
        }
    }
    return false;
}

}  // namespace reflection

#define VANTOR_REFLECT_FIELD_(Type, name) ::reflection::makeField(#name, &Type::name),
#define VANTOR_REFLECT_ENUM_NAME_(Type, name) #name,
#define VANTOR_REFLECT_ENUM_VALUE_(Type, name) Type::name,

#define VANTOR_REFLECT_DERIVED(Type, BaseType, ...)                                       \
    template <>                                                                           \
    struct reflection::RecordDescription<Type> {                                          \
        using Base = BaseType;                                                            \
        static constexpr auto fields() {                                                  \
            return std::tuple{VANTOR_FOR_EACH(VANTOR_REFLECT_FIELD_, Type, __VA_ARGS__)}; \
        }                                                                                 \
    };

#define VANTOR_REFLECT_RECORD(Type, ...) VANTOR_REFLECT_DERIVED(Type, void, __VA_ARGS__)

#define VANTOR_REFLECT_ENUM(Type, Name, ...)                                      \
    template <>                                                                   \
    struct reflection::EnumDescription<Type> {                                    \
        static constexpr std::string_view name = Name;                            \
        static constexpr auto names = std::to_array<std::string_view>(            \
            {VANTOR_FOR_EACH(VANTOR_REFLECT_ENUM_NAME_, Type, __VA_ARGS__)});     \
        static constexpr std::array values{                                       \
            VANTOR_FOR_EACH(VANTOR_REFLECT_ENUM_VALUE_, Type, __VA_ARGS__)};      \
        static_assert(std::is_same_v<std::underlying_type_t<Type>, std::int32_t>, \
                      "enums are stored as 32-bit integers");                     \
        static_assert(::reflection::detail::numberedInOrder(values),              \
                      "enum values must be listed from 0 in declaration order");  \
    };
