#pragma once
// The second way to declare records and enums: a description written at
// global scope after a plain type, for records that do not carry their
// members' declarations themselves.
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
// The member names are the JSON keys (makeField gives another key). Enums
// are numbered from 0 in the listed order, which must be their declaration
// order (checked at compile time). A record reads itself from a bare JSON
// string when reflection::FromString<T> is specialised with
// `static void parse(T&, const std::string&)`. Described types get the same
// descriptors as declared ones (Registration.h).

#include "common/src/reflection/ForEach.h"
#include "common/src/utils/text/CaseInsensitive.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace Json {
class Value;
}

namespace reflection {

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

namespace detail {

inline bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    return utils::equalsIgnoreCase(a, b);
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
