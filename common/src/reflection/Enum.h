#pragma once
// Declaring a reflected enum, once, at namespace scope:
//
//   REFLECT_ENUM(SelectionStrategy, STABLE_VERSIONS, SNAPSHOTS, CONTROLLED_EXPERIMENT);
//   REFLECT_ENUM(Flags, A = 2, B = 3, C);
//
// declares `enum class SelectionStrategy : std::int32_t` with those
// enumerators and the tables its descriptor reads. JSON carries the names.
// Inside a class, REFLECT_NESTED_ENUM does the same.

#include "common/src/reflection/EnumTypeInfo.h"
#include "common/src/reflection/ForEach.h"

#include <cstdint>
#include <iterator>
#include <string_view>

namespace reflection::detail {

// Lets "E::A = 2" stand in an expression: the assignment is ignored and the
// enumerator's value remains.
template <typename E>
struct IgnoreAssign {
    E value;
    constexpr explicit IgnoreAssign(E v) : value(v) {}
    constexpr const IgnoreAssign& operator=(std::int64_t) const { return *this; }
    constexpr operator std::int32_t() const { return static_cast<std::int32_t>(value); }
};

}  // namespace reflection::detail

#define REFLECT_ENUM_TEXT_(Name, declarator) std::string_view(#declarator),
// The cast binds tighter than an initialiser's "=", so "A = 2" becomes an
// ignored assignment to the cast enumerator.
#define REFLECT_ENUM_VALUE_(Name, declarator) \
    static_cast<std::int32_t>((::reflection::detail::IgnoreAssign<Name>)Name::declarator),

#define REFLECT_ENUM(Name, ...) REFLECT_ENUM_WITH_(inline, Name, __VA_ARGS__)
#define REFLECT_NESTED_ENUM(Name, ...) REFLECT_ENUM_WITH_(friend, Name, __VA_ARGS__)

#define REFLECT_ENUM_WITH_(linkage, Name, ...)                                                     \
    enum class Name : std::int32_t { __VA_ARGS__ };                                                \
    [[maybe_unused]] linkage const ::reflection::detail::EnumDeclaration& reflectEnumDeclaration(  \
        Name) {                                                                                    \
        static const std::string_view declarators[] = {                                            \
            VANTOR_FOR_EACH(REFLECT_ENUM_TEXT_, Name, __VA_ARGS__)};                               \
        static const std::int32_t values[] = {                                                     \
            VANTOR_FOR_EACH(REFLECT_ENUM_VALUE_, Name, __VA_ARGS__)};                              \
        static const ::reflection::detail::EnumDeclaration declaration{#Name, declarators, values, \
                                                                       std::size(values)};         \
        return declaration;                                                                        \
    }                                                                                              \
    static_assert(true)
