#pragma once
// Primitives are known by descriptor identity alone. This finds which of the
// twelve a descriptor is, in the fixed order bool, int8, uint8, int16,
// uint16, int32, uint32, int64, uint64, float, double, string, and hands the
// type to a visitor. Any thread may call it.

#include "common/src/reflection/Registration.h"
#include "common/src/reflection/TypeInfo.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace reflection::detail {

template <typename T, typename Visitor>
bool visitIfPrimitive(const TypeInfo& type, Visitor& visit) {
    if (&type != &rawTypeInfoStorage<T>()) {
        return false;
    }
    visit(std::type_identity<T>{});
    return true;
}

// Calls visit(std::type_identity<T>{}) for the primitive T of the descriptor;
// false, calling nothing, for any other descriptor.
template <typename Visitor>
bool visitPrimitive(const TypeInfo& type, Visitor&& visit) {
    return visitIfPrimitive<bool>(type, visit) || visitIfPrimitive<std::int8_t>(type, visit) ||
           visitIfPrimitive<std::uint8_t>(type, visit) ||
           visitIfPrimitive<std::int16_t>(type, visit) ||
           visitIfPrimitive<std::uint16_t>(type, visit) ||
           visitIfPrimitive<std::int32_t>(type, visit) ||
           visitIfPrimitive<std::uint32_t>(type, visit) ||
           visitIfPrimitive<std::int64_t>(type, visit) ||
           visitIfPrimitive<std::uint64_t>(type, visit) || visitIfPrimitive<float>(type, visit) ||
           visitIfPrimitive<double>(type, visit) || visitIfPrimitive<std::string>(type, visit);
}

}  // namespace reflection::detail
