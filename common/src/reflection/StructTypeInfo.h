#pragma once
// Record descriptors: the reflected members of one record, its base record,
// its optional from-string parser, its pre-read hooks and a key table that
// ignores letter case. Filled by the record's registration (Registration.h)
// and read-only afterwards; any thread may read a filled descriptor.

#include "common/src/reflection/TypeInfo.h"
#include "common/src/utils/text/CaseInsensitive.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}

namespace reflection {

struct FieldInfo {
    // The JSON key, in the letter case of the declaration.
    std::string key;
    // A second key that reading accepts; empty unless a modifier sets it.
    std::string alternativeKey;
    std::uint32_t flags = 0;
    const TypeInfo* type = nullptr;
    // The int32 descriptor for an enum member, the member's own otherwise.
    const TypeInfo* storageType = nullptr;
    // Byte offset from the start of the record.
    std::size_t offset = 0;
};

struct KeyEntry {
    std::size_t fieldIndex = 0;
    bool alias = false;
};

struct StructTypeInfo {
    using FromStringParser = std::function<void(ReflectedStruct&, const std::string&)>;
    using PreReadHook = std::function<void(Json::Value&)>;

    // Own members in declaration order; the base's are in the base's descriptor.
    std::vector<FieldInfo> fields;
    const StructTypeInfo* base = nullptr;
    std::optional<FromStringParser> fromStringParser;
    // Run in order on the JSON value before a record of this type is read.
    std::vector<PreReadHook> preReadHooks;
    // Lookup of the own members; keys differing only in letter case are one key.
    std::map<std::string, std::vector<KeyEntry>, utils::LessIgnoreCase> keys;

    // Appends an entry; it is found by key only after indexField.
    static FieldInfo& addField(StructTypeInfo& owner, std::string_view key, const TypeInfo& type,
                               const TypeInfo& storageType, std::size_t offset);
    // Enters the owner's newest entry under its key (at the front) and its
    // alternative key (at the end).
    static void indexField(const FieldInfo& entry, StructTypeInfo& owner);
    static void setBase(StructTypeInfo& derived, const StructTypeInfo& base);
};

struct FoundField {
    const StructTypeInfo* owner = nullptr;
    std::size_t fieldIndex = 0;

    const FieldInfo& field() const { return owner->fields[fieldIndex]; }
};

// Looks the key up ignoring letter case in the record's own keys, then along
// its base chain.
std::optional<FoundField> findField(const StructTypeInfo& record, std::string_view key);

}  // namespace reflection
