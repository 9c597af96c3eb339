/*
 * Builds a record's member table and resolves keys against it. addField appends an entry, whose
 * alternative key must be set before indexField enters it in the key table. findField goes from
 * the record towards its bases, so a derived member hides a base member with the same key.
 */
#include "common/src/reflection/StructTypeInfo.h"

namespace reflection {

FieldInfo& StructTypeInfo::addField(StructTypeInfo& owner, std::string_view key,
                                    const TypeInfo& type, const TypeInfo& storageType,
                                    std::size_t offset) {
    FieldInfo& entry = owner.fields.emplace_back();
    entry.key = std::string(key);
    entry.type = &type;
    entry.storageType = &storageType;
    entry.offset = offset;
    return entry;
}

void StructTypeInfo::indexField(const FieldInfo& entry, StructTypeInfo& owner) {
    // Taken from the size, so this must run before the next addField, which may also invalidate
    // the entry reference.
    const std::size_t index = owner.fields.size() - 1;
    auto& primary = owner.keys[entry.key];
    // findField takes the front, so a primary key beats an earlier alias, and the later of two
    // equal keys wins: members 0 and 1 give {1, 0}.
    primary.insert(primary.begin(), KeyEntry{index, false});
    if (!entry.alternativeKey.empty()) {
        owner.keys[entry.alternativeKey].push_back(KeyEntry{index, true});
    }
}

void StructTypeInfo::setBase(StructTypeInfo& derived, const StructTypeInfo& base) {
    derived.base = &base;
}

std::optional<FoundField> findField(const StructTypeInfo& record, std::string_view key) {
    for (const StructTypeInfo* info = &record; info != nullptr; info = info->base) {
        const auto found = info->keys.find(key);
        if (found != info->keys.end() && !found->second.empty()) {
            return FoundField{info, found->second.front().fieldIndex};
        }
    }
    return std::nullopt;
}

}  // namespace reflection
