#pragma once
// Type descriptors: one process-wide TypeInfo per reflected type, compared by
// address. A descriptor is filled once, under its type's registration lock,
// before any code can reach it (see Registration.h), and is read-only after
// that, so any thread may read it without locking. Descriptors and their kind
// details live until process exit; values belong to whoever holds them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace reflection {

// The empty common base of every record. Generic code passes a record whose
// type it knows only from its descriptor as a reference to this base, which
// designates the start of the record. Comparable so that records may default
// their own comparison.
struct ReflectedStruct {
    friend constexpr bool operator==(const ReflectedStruct&, const ReflectedStruct&) = default;
};

enum class TypeKind : std::int32_t {
    Primitive = 0,
    Enum = 1,
    Optional = 2,
    Struct = 3,
    Vector = 4,
    Map = 5,
};

class EnumTypeInfo;
struct StructTypeInfo;
struct OptionalTypeInfo;
struct VectorTypeInfo;
struct MapTypeInfo;

struct TypeInfo {
    using ConstructFunction = std::function<void(void*)>;
    using DestroyFunction = std::function<void(void*)>;
    using CopyFunction = std::function<void(void*, const void*)>;
    using MoveFunction = std::function<void(void*, void*)>;

    // Value-initialises a value in raw storage of `size` bytes aligned to `alignment`.
    ConstructFunction construct;
    // Ends the value's lifetime; the storage stays.
    DestroyFunction destroy;
    // Copy-assigns the source to the live destination.
    CopyFunction copy;
    // Move-assigns the source to the live destination.
    MoveFunction move;
    TypeKind kind = TypeKind::Primitive;
    // The kind's detail; none for primitives. Use the typed accessors below.
    const void* detail = nullptr;
    std::size_t size = 0;
    std::size_t alignment = 0;

    TypeInfo() = default;
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    // Fills a descriptor; an absent detail makes the kind Primitive. Only the
    // type's registration calls it, once.
    static void define(TypeInfo& self, ConstructFunction construct, DestroyFunction destroy,
                       CopyFunction copy, MoveFunction move, std::size_t size,
                       std::size_t alignment, std::pair<TypeKind, const void*> kindAndDetail);

    // Whether `define` has run; an undefined descriptor has no operations.
    bool isDefined() const { return static_cast<bool>(construct); }

    const StructTypeInfo* structInfo() const;
    const EnumTypeInfo* enumInfo() const;
    const OptionalTypeInfo* optionalInfo() const;
    const VectorTypeInfo* vectorInfo() const;
    const MapTypeInfo* mapInfo() const;
};

// The descriptor that means "no value": a method without parameters or
// without a result. Never defined; compared by address only.
extern const TypeInfo emptyStructInfo;

struct OptionalTypeInfo {
    std::function<bool(const void*)> hasValue;
    // Address of the held value; only for an optional that holds one.
    std::function<void*(void*)> get;
    std::function<void(void*)> reset;
    // Discards any held value and holds a new value-initialised one.
    std::function<void(void*)> emplace;
    const TypeInfo* valueType = nullptr;
};

struct VectorTypeInfo {
    const TypeInfo* elementType = nullptr;
    std::size_t elementSize = 0;
    std::function<std::size_t(const void*)> size;
    // Address of element `index`, which must be below the size. Not for
    // vectors of bool, which are packed: use getBit/setBit.
    std::function<void*(void*, std::size_t)> element;
    // Appends a value-initialised element and returns its index.
    std::function<std::size_t(void*)> append;
    // Kept elements keep their values; new ones are value-initialised.
    std::function<void(void*, std::size_t)> resize;
    // Set only for the packed vector of bool.
    std::function<bool(const void*, std::size_t)> getBit;
    std::function<void(void*, std::size_t, bool)> setBit;
};

// An ordered map from string keys (compared byte by byte) to the value type.
struct MapTypeInfo {
    const TypeInfo* valueType = nullptr;
    std::size_t valueSize = 0;
    // Address of the value under a present key; null for an absent key.
    std::function<void*(void*, const std::string&)> element;
    // Adds a value-initialised value when the key is absent.
    std::function<void(void*, const std::string&)> insert;
    std::function<void(void*, const std::string&)> erase;
    // All keys in ascending byte order.
    std::function<std::vector<std::string>(const void*)> keys;
};

}  // namespace reflection
