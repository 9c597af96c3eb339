#pragma once
// Enum descriptors: the name of an enum and the table between its value names
// and values. Tables are built once on first use with thread-safe static
// initialisation; any thread may use a descriptor.

#include "common/src/reflection/Description.h"
#include "common/src/reflection/TypeInfo.h"

#include <array>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reflection {

struct EnumEntry {
    std::string_view name;
    std::int64_t value = 0;
};

class EnumTypeInfo {
public:
    virtual ~EnumTypeInfo() = default;
    // The enum's name without namespace.
    virtual const std::string& name() const = 0;
    // The int32 descriptor: every reflected enum is stored as a 32-bit integer.
    virtual const TypeInfo& underlyingType() const = 0;
    // One entry per enumerator, in declaration order.
    virtual const std::vector<EnumEntry>& entries() const = 0;
    // Name of the first enumerator whose value equals the low 32 bits of the
    // given value; "INVALID" when none does.
    virtual std::string_view toString(std::int64_t value) const = 0;
    // Stores the value of the first enumerator whose name equals the text
    // ignoring letter case; false, leaving the value alone, when none does.
    virtual bool fromString(void* value, std::string_view text) const = 0;
};

namespace detail {

// What one enum declaration yields: its name and, in declaration order, the
// declarator texts (which may carry "= value") and the values.
struct EnumDeclaration {
    std::string_view name;
    const std::string_view* declarators = nullptr;
    const std::int32_t* values = nullptr;
    std::size_t count = 0;
};

// The enumerator name of a declarator text: up to the first blank or '='.
std::string_view cutDeclarator(std::string_view declarator);

// Reads a stored integer of the given primitive descriptor as signed 64 bits
// (signed types sign-extended, unsigned zero-extended); 0 for any other type.
std::int64_t enumValueAsInt64(const void* value, const TypeInfo& type);

// Shared implementation over one declaration.
class DeclaredEnumTypeInfo : public EnumTypeInfo {
public:
    explicit DeclaredEnumTypeInfo(const EnumDeclaration& declaration);
    const std::string& name() const override;
    const TypeInfo& underlyingType() const override;
    const std::vector<EnumEntry>& entries() const override;
    std::string_view toString(std::int64_t value) const override;
    bool fromString(void* value, std::string_view text) const override;

private:
    const EnumDeclaration& declaration_;
    std::string name_;
    std::vector<EnumEntry> entries_;
};

// The declaration of an enum described with VANTOR_REFLECT_ENUM.
template <typename E>
const EnumDeclaration& describedEnumDeclaration() {
    using Description = EnumDescription<E>;
    static const auto values = [] {
        std::array<std::int32_t, Description::values.size()> result{};
        for (std::size_t i = 0; i < result.size(); ++i) {
            result[i] = static_cast<std::int32_t>(Description::values[i]);
        }
        return result;
    }();
    static const EnumDeclaration declaration{Description::name, Description::names.data(),
                                             values.data(), values.size()};
    return declaration;
}

// The descriptor of one enum, declared with REFLECT_ENUM or described.
template <typename E>
class EnumTypeInfoImpl final : public DeclaredEnumTypeInfo {
public:
    EnumTypeInfoImpl() : DeclaredEnumTypeInfo(declaration()) {}

private:
    static const EnumDeclaration& declaration() {
        if constexpr (requires { reflectEnumDeclaration(E{}); }) {
            return reflectEnumDeclaration(E{});
        } else {
            return describedEnumDeclaration<E>();
        }
    }
};

}  // namespace detail
}  // namespace reflection
