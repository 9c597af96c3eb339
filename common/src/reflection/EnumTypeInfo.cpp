/*
 * Implements enum descriptors over a static declaration table of declarator texts and values.
 * Names are cut out of the declarator texts, and lookups in both directions scan the table in
 * declaration order, so the first match wins. A separate helper reads a stored integer of a given
 * primitive type as 64 bits.
 */
#include "common/src/reflection/EnumTypeInfo.h"

#include "common/src/reflection/PrimitiveDispatch.h"
#include "common/src/reflection/Registration.h"
#include "common/src/utils/text/CaseInsensitive.h"

#include <type_traits>

namespace reflection::detail {

std::string_view cutDeclarator(std::string_view declarator) {
    const std::size_t end = declarator.find_first_of(" =");
    // "A = 2" is cut at index 1 to "A"; with no blank or '=', end is npos and the whole text
    // remains.
    return declarator.substr(0, end);
}

std::int64_t enumValueAsInt64(const void* value, const TypeInfo& type) {
    std::int64_t result = 0;
    visitPrimitive(type, [&](auto primitive) {
        using T = typename decltype(primitive)::type;
        // bool and non-integer types skip this branch, leaving the result 0.
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // Sign- or zero-extended by the source type; uint64 taken as it is.
            result = static_cast<std::int64_t>(*static_cast<const T*>(value));
        }
    });
    return result;
}

DeclaredEnumTypeInfo::DeclaredEnumTypeInfo(const EnumDeclaration& declaration)
    : declaration_(declaration), name_(declaration.name) {
    entries_.reserve(declaration.count);
    for (std::size_t i = 0; i < declaration.count; ++i) {
        // The entry names are views into the declarator texts, which must therefore outlive the
        // descriptor.
        entries_.push_back(EnumEntry{cutDeclarator(declaration.declarators[i]),
                                     static_cast<std::int64_t>(declaration.values[i])});
    }
}

const std::string& DeclaredEnumTypeInfo::name() const {
    return name_;
}

const TypeInfo& DeclaredEnumTypeInfo::underlyingType() const {
    return typeInfoStorage<std::int32_t>();
}

const std::vector<EnumEntry>& DeclaredEnumTypeInfo::entries() const {
    return entries_;
}

std::string_view DeclaredEnumTypeInfo::toString(std::int64_t value) const {
    // Dropping the high half lets a zero-extended negative match: 4294967295 becomes -1.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    for (std::size_t i = 0; i < declaration_.count; ++i) {
        if (declaration_.values[i] == low) {
            return cutDeclarator(declaration_.declarators[i]);
        }
    }
    return "INVALID";
}

bool DeclaredEnumTypeInfo::fromString(void* value, std::string_view text) const {
    for (std::size_t i = 0; i < declaration_.count; ++i) {
        if (utils::equalsIgnoreCase(cutDeclarator(declaration_.declarators[i]), text)) {
            *static_cast<std::int32_t*>(value) = declaration_.values[i];
            return true;
        }
    }
    return false;
}

}  // namespace reflection::detail
