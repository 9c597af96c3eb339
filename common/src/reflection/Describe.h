#pragma once
// Describing records and enums once, beside their types but outside them, so
// that records stay aggregates of plain members and enums declared elsewhere
// can be described too:
//
//   struct Resolution : reflection::ReflectedStruct {
//       std::uint32_t width = 0;
//       std::uint32_t height = 0;
//   };
//   VANTOR_REFLECT_RECORD(Resolution, width, height)
//
//   struct GameVersion : VersionManifestEntry { std::string mainClass; ... };
//   VANTOR_REFLECT_DERIVED(GameVersion, VersionManifestEntry, mainClass, ...)
//
//   enum class RuleAction : std::int32_t { Allow = 0, Disallow };
//   VANTOR_REFLECT_ENUM(RuleAction, "RuleAction", Allow, Disallow)
//
// Written at global scope after the type. The member names are the JSON keys,
// listed in declaration order; members left out are not in JSON. Enumerators
// are listed in declaration order. Each gives the type its one descriptor of
// the reflection runtime (Reflection.h): reflection::typeInfo<T>(),
// reflection::StructPtr, readJsonText and toJson work as for REFLECT_RECORD.
//
// A record may also read itself from a bare JSON string: specialise
// reflection::FromString<T> with `static void parse(T&, const std::string&)`
// in the same header. Pre-read hooks are added with
// reflection::addPreReadHook<T>() at start-up.

#include "common/src/reflection/Outside.h"
#include "common/src/reflection/Preprocessor.h"
#include "common/src/reflection/Reflection.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

namespace reflection {

template <typename T>
struct FromString;

}  // namespace reflection

#define VANTOR_REFLECT_FIELD_(Type, name) sink.add(#name, &Type::name);
#define VANTOR_REFLECT_ENUM_TEXT_(Type, name) std::string_view(#name),
#define VANTOR_REFLECT_ENUM_VALUE_(Type, name) static_cast<std::int32_t>(Type::name),

#define VANTOR_REFLECT_DERIVED(Type, BaseType, ...)                           \
    template <>                                                               \
    struct reflection::OutsideDescription<Type> {                             \
        static_assert(std::is_base_of_v<::reflection::ReflectedStruct, Type>, \
                      "a record derives from reflection::ReflectedStruct");   \
        using Base = BaseType;                                                \
        static void fields(::reflection::detail::FieldSink<Type>& sink) {     \
            REFLECT_FOR_EACH(VANTOR_REFLECT_FIELD_, Type, __VA_ARGS__)        \
        }                                                                     \
        /* present only when reflection::FromString<Type> is specialised */   \
        template <typename Self = Type>                                       \
        static auto fromString(Self& self, const std::string& text)           \
            -> decltype(::reflection::FromString<Self>::parse(self, text)) {  \
            ::reflection::FromString<Self>::parse(self, text);                \
        }                                                                     \
    };

#define VANTOR_REFLECT_RECORD(Type, ...) VANTOR_REFLECT_DERIVED(Type, void, __VA_ARGS__)

#define VANTOR_REFLECT_ENUM(Type, Name, ...)                                      \
    template <>                                                                   \
    struct reflection::OutsideDescription<Type> {                                 \
        static_assert(std::is_same_v<std::underlying_type_t<Type>, std::int32_t>, \
                      "enums are stored as 32-bit integers");                     \
        static const ::reflection::detail::EnumDeclaration& declaration() {       \
            static const std::string_view declarators[] = {                       \
                REFLECT_FOR_EACH(VANTOR_REFLECT_ENUM_TEXT_, Type, __VA_ARGS__)};  \
            static const std::int32_t values[] = {                                \
                REFLECT_FOR_EACH(VANTOR_REFLECT_ENUM_VALUE_, Type, __VA_ARGS__)}; \
            static const ::reflection::detail::EnumDeclaration declaration{       \
                Name, declarators, values, std::size(values)};                    \
            return declaration;                                                   \
        }                                                                         \
    };
