/*
 * Turns a value into JSON by walking its descriptor: writeValue switches on the kind, and the
 * writers for records, vectors and maps call it back for what they hold. Values are reached as
 * untyped addresses, through field offsets or the accessors behind the handles, so address and
 * descriptor must belong together. Null means that there is nothing to write: records and maps
 * drop such members, while vectors keep them so that the other elements hold their positions.
 */
#include "common/src/reflection/JsonWriter.h"

#include "common/src/reflection/Handles.h"
#include "common/src/reflection/PrimitiveDispatch.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace reflection {
namespace {

template <typename T>
Json::Value writePrimitiveAs(const void* value) {
    const T& v = *static_cast<const T*>(value);
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                  std::is_same_v<T, std::string>) {
        return Json::Value(v);
    } else if constexpr (std::is_same_v<T, float>) {
        // Widening is exact but shows the float's real value: 0.1f becomes the double
        // 0.10000000149011612, not 0.1.
        return Json::Value(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        // Naming the JSON integer type selects the constructor, so 4294967295 stays positive
        // instead of turning into -1.
        return Json::Value(Json::UInt(v));
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return Json::Value(Json::Int64(v));
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return Json::Value(Json::UInt64(v));
    } else {
        // The smaller integers, the unsigned ones zero-extended.
        return Json::Value(Json::Int(v));
    }
}

// Null for any primitive descriptor other than the twelve.
Json::Value writePrimitive(const TypeInfo& type, const void* value) {
    Json::Value result;
    // The visitor receives a type tag rather than a value; the tag's type tells the lambda how to
    // cast the address.
    detail::visitPrimitive(type, [&](auto primitive) {
        result = writePrimitiveAs<typename decltype(primitive)::type>(value);
    });
    return result;
}

// Declared ahead because the container writers below and writeValue call each other.
Json::Value writeValue(const TypeInfo& type, const void* value);

// The handles take mutable addresses; writing only reads through them.
void* unconst(const void* value) {
    return const_cast<void*>(value);
}

Json::Value writeRecord(const StructTypeInfo& info, const void* value) {
    // Made an object from the start, so a record with no member to write gives {} and not null.
    Json::Value object(Json::objectValue);
    // Base fields are read from the same address with their own offsets, which works because
    // registration rejects a record that does not begin with its base.
    for (const StructTypeInfo* level = &info; level != nullptr; level = level->base) {
        for (const FieldInfo& field : level->fields) {
            Json::Value member =
                writeValue(*field.type, static_cast<const char*>(value) + field.offset);
            if (!member.isNull()) {
                object[field.key] = std::move(member);
            }
        }
    }
    return object;
}

Json::Value writeVector(const VectorTypeInfo& info, const void* value) {
    detail::VectorRef vector(unconst(value), info);
    const std::size_t count = vector.size();
    Json::Value array;
    // Resizing turns the null value into an array even for a count of 0, so an empty vector is
    // written as [].
    array.resize(static_cast<Json::ArrayIndex>(count));
    // A vector of bool packs its elements into bits that have no address, so they are read by
    // index instead of through element().
    const bool packed = &vector.elementType() == &detail::rawTypeInfoStorage<bool>();
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<Json::ArrayIndex>(i);
        array[index] = packed ? Json::Value(vector.bit(i))
                              : writeValue(vector.elementType(), vector.element(i));
    }
    return array;
}

Json::Value writeMap(const MapTypeInfo& info, const void* value) {
    detail::MapRef map(unconst(value), info);
    // Stays null until the first member is stored, so a map that is empty or holds only empty
    // optionals is itself null, and an enclosing record leaves it out.
    Json::Value object;
    for (const std::string& key : map.keys()) {
        Json::Value member = writeValue(map.valueType(), map.element(key));
        if (!member.isNull()) {
            object[key] = std::move(member);
        }
    }
    return object;
}

Json::Value writeValue(const TypeInfo& type, const void* value) {
    switch (type.kind) {
        case TypeKind::Enum:
            return Json::Value(detail::EnumRef(unconst(value), *type.enumInfo()).toString());
        case TypeKind::Optional: {
            detail::OptionalRef optional(unconst(value), *type.optionalInfo());
            return optional.hasValue() ? writeValue(optional.valueType(), optional.get())
                                       : Json::Value();
        }
        case TypeKind::Struct:
            return writeRecord(*type.structInfo(), value);
        case TypeKind::Vector:
            return writeVector(*type.vectorInfo(), value);
        case TypeKind::Map:
            return writeMap(*type.mapInfo(), value);
        case TypeKind::Primitive:
            return writePrimitive(type, value);
    }
    return Json::Value();
}

}  // namespace

Json::Value toJson(const TypeInfo& type, const void* value) {
    return writeValue(type, value);
}

}  // namespace reflection
