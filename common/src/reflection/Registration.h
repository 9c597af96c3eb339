/*
 * Builds run-time descriptors from compile-time descriptions of types. ensureRegistered drives the
 * work: it registers what a container holds, lets registerType fill in the lifetime functions and
 * the detail for the type's kind, and for a record lets describeRecord add base, hooks and fields
 * through a FieldSink. Generic code then handles values through plain functions on untyped
 * addresses. Descriptors refer to each other by the address of their raw storage, which exists
 * before it is filled, so a record may contain a container of itself.
 */
#pragma once
// Type registration: every reflected type has exactly one TypeInfo, filled
// once per process from whichever thread first asks for it. Asking
// (typeInfoStorage<T>, typeInfo<T>, TypeRegistrar<T>, ensureRegistered<T>)
// returns only after T and every type reachable through it are complete, so a
// descriptor is never seen half-filled. Each type has its own registration
// lock; locks nest only along the containment graph of types.

#include "common/src/reflection/Description.h"
#include "common/src/reflection/EnumTypeInfo.h"
#include "common/src/reflection/StructTypeInfo.h"
#include "common/src/reflection/TypeInfo.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace reflection::detail {

// The storage that gives T its identity. Empty until T's registration fills
// it; generic code compares descriptors by this address.
template <typename T>
TypeInfo& rawTypeInfoStorage() {
    // A local static is constructed once even when several threads arrive together, and its
    // address can be handed out before T is registered.
    static TypeInfo info;
    return info;
}

// The record details live apart from the TypeInfo; registerType stores this address first and
// describeRecord fills the contents afterwards.
template <typename T>
StructTypeInfo& rawStructTypeInfoStorage() {
    static StructTypeInfo info;
    return info;
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename U>
struct IsOptional<std::optional<U>> : std::true_type {
    using Inner = U;
};

template <typename T>
struct IsVector : std::false_type {};
template <typename U>
struct IsVector<std::vector<U>> : std::true_type {
    using Inner = U;
};

template <typename T>
struct IsStringMap : std::false_type {};
// Only maps with std::string keys and the default ordering and allocator match; any other map
// fails the Reflectable assertion.
template <typename U>
struct IsStringMap<std::map<std::string, U>> : std::true_type {
    using Inner = U;
};

// Primitives that are registered with their operations.
template <typename T>
concept DefinedPrimitive = std::same_as<T, bool> || std::same_as<T, std::int32_t> ||
    std::same_as<T, std::uint32_t> || std::same_as<T, std::int64_t> ||
    std::same_as<T, std::uint64_t> || std::same_as<T, double> || std::same_as<T, std::string>;

// Primitives known by descriptor identity alone: never defined.
template <typename T>
concept IdentityPrimitive = std::same_as<T, std::int8_t> || std::same_as<T, std::uint8_t> ||
    std::same_as<T, std::int16_t> || std::same_as<T, std::uint16_t> || std::same_as<T, float>;

// An enum declared with REFLECT_ENUM, or described with VANTOR_REFLECT_ENUM.
template <typename T>
concept DeclaredEnum = std::is_enum_v<T> && requires {
    reflectEnumDeclaration(T{});
};
template <typename T>
concept ReflectedEnum = DeclaredEnum<T> || DescribedEnum<T>;

// A record declaring its members with REFLECT_FIELD, or described with
// VANTOR_REFLECT_RECORD.
template <typename T>
concept DeclaredRecord = std::derived_from<T, ReflectedStruct> && requires {
    typename T::ReflectSelf_;
};
template <typename T>
concept Record = DeclaredRecord<T> || DescribedRecord<T>;

// A base type of void stands for a record without a reflected base.
template <typename T>
struct BaseOf {
    using type = void;
};
template <DeclaredRecord T>
struct BaseOf<T> {
    using type = typename T::ReflectBase_;
};
// The constraint keeps a record that is both declared and described from matching two
// specialisations; the declaration inside the record wins.
template <DescribedRecord T>
requires(!DeclaredRecord<T>) struct BaseOf<T> {
    using type = typename RecordDescription<T>::Base;
};

// Generic code passes records as ReflectedStruct; described records need
// not derive from it, but begin at the same address all the same.
template <typename R>
R& recordFrom(ReflectedStruct& record) {
    // The static_cast compiles only with inheritance. Without it the address is reinterpreted as
    // it stands, so the reference must have been made from an R.
    if constexpr (std::derived_from<R, ReflectedStruct>) {
        return static_cast<R&>(record);
    } else {
        return *reinterpret_cast<R*>(&record);
    }
}

// Containers are accepted whatever they hold; the inner type is checked once ensureRegistered
// reaches it.
template <typename T>
concept Reflectable = DefinedPrimitive<T> || IdentityPrimitive<T> || ReflectedEnum<T> ||
    Record<T> || IsOptional<T>::value || IsVector<T>::value || IsStringMap<T>::value;

template <typename T>
void ensureRegistered();

// T's descriptor, complete with everything reachable through it.
template <typename T>
const TypeInfo& typeInfoStorage() {
    ensureRegistered<T>();
    return rawTypeInfoStorage<T>();
}

// Record T's descriptor, complete with everything reachable through it.
template <Record T>
const StructTypeInfo& structTypeInfoStorage() {
    ensureRegistered<T>();
    return rawStructTypeInfoStorage<T>();
}

// The place of a member among its record's declarations.
template <int Index>
struct Slot {};
// Stands before slot 0. REFLECT_RECORD declares an overload for it, so the first field passes the
// same check for a predecessor as later ones.
struct NoSlot {};
template <int Index>
struct PreviousSlotOf {
    using type = Slot<Index - 1>;
};
template <>
struct PreviousSlotOf<0> {
    using type = NoSlot;
};
template <int Index>
using PreviousSlot = typename PreviousSlotOf<Index>::type;

// Collects the members of record R while R is registered.
template <typename R>
class FieldSink;

// Calls the record's reflectField_ overloads for slot 0, 1, 2 and so on, and stops at the first
// index without one: three fields end the recursion at Slot<3>. A gap would silently drop every
// field after it, which is why REFLECT_FIELD rejects gaps at compile time.
template <typename R, int Index = 0>
void describeFields(FieldSink<R>& sink) {
    if constexpr (requires { R::reflectField_(Slot<Index>{}, sink); }) {
        R::reflectField_(Slot<Index>{}, sink);
        describeFields<R, Index + 1>(sink);
    }
}

// Needs raw storage of T's size and alignment. The empty parentheses zero plain scalars, and the
// global placement form bypasses any operator new that T declares.
template <typename T>
void valueInitialise(void* at) {
    ::new (at) T();
}

// Ends the value's lifetime but leaves the storage to whoever owns it.
template <typename T>
void destroyValue(void* at) {
    static_cast<T*>(at)->~T();
}

// Assigns, so the target must already hold a constructed T.
template <typename T>
void copyValue(void* target, const void* source) {
    if (target != source) {
        *static_cast<T*>(target) = *static_cast<const T*>(source);
    }
}

// Containers and strings leave the source of a move empty whatever the
// library would do.
template <typename T>
void moveValue(void* target, void* source) {
    // Moving a value onto itself would otherwise clear it in the branches below.
    if (target == source) {
        return;
    }
    auto& to = *static_cast<T*>(target);
    auto& from = *static_cast<T*>(source);
    if constexpr (IsStringMap<T>::value) {
        // After the swap the source holds the map that was just cleared, so it is certain to be
        // empty.
        to.clear();
        to.swap(from);
    } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value) {
        // A moved-from string or vector is valid but has unspecified content, hence the clear
        // afterwards.
        to = std::move(from);
        from.clear();
    } else {
        // Here the source keeps whatever T's own move leaves; a moved-from optional, for example,
        // still has a value.
        to = std::move(from);
    }
}

template <typename T>
std::pair<TypeKind, const void*> kindAndDetail();

// Fills everything but the record details, so for a record describeRecord must follow before the
// type is marked complete.
template <typename T>
void registerType() {
    static_assert(Reflectable<T>, "type cannot be reflected");
    TypeInfo::define(rawTypeInfoStorage<T>(), &valueInitialise<T>, &destroyValue<T>, &copyValue<T>,
                     &moveValue<T>, sizeof(T), alignof(T), kindAndDetail<T>());
}

template <Record R>
void describeRecord();

template <typename T>
struct RegistrationState {
    // Recursive because registration can come back to the same type on the same thread: a record
    // with a map of itself registers the map, which asks for the record again. A plain mutex would
    // deadlock there.
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex instance;
        return instance;
    }
    // Read and written only under the mutex, unlike the atomic flag below, which is also read
    // without it.
    static inline bool pending = true;
    static inline std::atomic<bool> complete{false};
};

// Makes T and everything reachable through it ready. Inner types come first,
// so a container is never complete before what it holds. A registration that
// ends by an exception is not tried again.
template <typename T>
void ensureRegistered() {
    static_assert(Reflectable<T>, "type cannot be reflected");
    if constexpr (!IdentityPrimitive<T>) {
        using State = RegistrationState<T>;
        // The acquire pairs with the release store at the end, so a thread that sees true also
        // sees the descriptor's contents and needs no lock.
        if (State::complete.load(std::memory_order_acquire)) {
            return;
        }
        // Done before taking T's own lock, so a container does not hold its lock while the inner
        // type is registered.
        if constexpr (IsOptional<T>::value) {
            ensureRegistered<typename IsOptional<T>::Inner>();
        } else if constexpr (IsVector<T>::value) {
            ensureRegistered<typename IsVector<T>::Inner>();
        } else if constexpr (IsStringMap<T>::value) {
            ensureRegistered<typename IsStringMap<T>::Inner>();
        }
        std::lock_guard<std::recursive_mutex> lock(State::mutex());
        // Two callers find this false: a thread that waited for the lock while another did the
        // work, and a nested call on the registering thread, which returns while the outer call is
        // still filling T.
        if (State::pending) {
            // Cleared before the work starts; otherwise a record that contains itself would
            // register itself without end.
            State::pending = false;
            registerType<T>();
            if constexpr (Record<T>) {
                describeRecord<T>();
            }
            // Must stay the last step, since from here on other threads skip the lock.
            State::complete.store(true, std::memory_order_release);
        }
    }
}

template <typename T>
OptionalTypeInfo makeOptionalInfo() {
    using U = typename IsOptional<T>::Inner;
    OptionalTypeInfo info;
    info.hasValue = [](const void* value) { return static_cast<const T*>(value)->has_value(); };
    // Gives null for an empty optional. The address is good only until the optional is reset or
    // filled again.
    info.get = [](void* value) -> void* {
        auto& optional = *static_cast<T*>(value);
        return optional ? static_cast<void*>(&*optional) : nullptr;
    };
    info.reset = [](void* value) { static_cast<T*>(value)->reset(); };
    // Leaves a fresh value-initialised value, with nothing kept from an earlier one.
    info.emplace = [](void* value) {
        auto& optional = *static_cast<T*>(value);
        optional.reset();
        optional.emplace();
    };
    // Only the address is needed, and ensureRegistered has already dealt with U, so this does not
    // start a registration while T's lock is held.
    info.valueType = &rawTypeInfoStorage<U>();
    return info;
}

template <typename T>
VectorTypeInfo makeVectorInfo() {
    using U = typename IsVector<T>::Inner;
    VectorTypeInfo info;
    info.elementType = &rawTypeInfoStorage<U>();
    info.elementSize = sizeof(U);
    info.size = [](const void* value) { return static_cast<const T*>(value)->size(); };
    // Returns an index rather than an address: it also works for packed bools and stays right when
    // later growth moves the elements.
    info.append = [](void* value) {
        auto& vector = *static_cast<T*>(value);
        vector.emplace_back();
        return vector.size() - 1;
    };
    info.resize = [](void* value, std::size_t count) { static_cast<T*>(value)->resize(count); };
    // Elements of a vector of bool have no address, so that type gets only the bit functions and
    // other vectors get only element. Callers choose by the element type, as writeVector does.
    if constexpr (std::is_same_v<U, bool>) {
        info.getBit = [](const void* value, std::size_t index) -> bool {
            return (*static_cast<const T*>(value))[index];
        };
        info.setBit = [](void* value, std::size_t index, bool bit) {
            (*static_cast<T*>(value))[index] = bit;
        };
    } else {
        // The index is not checked, and the address holds only until the vector reallocates.
        info.element = [](void* value, std::size_t index) -> void* {
            return static_cast<T*>(value)->data() + index;
        };
    }
    return info;
}

template <typename T>
MapTypeInfo makeMapInfo() {
    using U = typename IsStringMap<T>::Inner;
    MapTypeInfo info;
    info.valueType = &rawTypeInfoStorage<U>();
    info.valueSize = sizeof(U);
    // Looks the key up without inserting, so asking for a missing key gives null and leaves the
    // map unchanged.
    info.element = [](void* value, const std::string& key) -> void* {
        auto& map = *static_cast<T*>(value);
        const auto found = map.find(key);
        return found == map.end() ? nullptr : static_cast<void*>(&found->second);
    };
    // An existing entry keeps its value; only a new key gets a value-initialised one.
    info.insert = [](void* value, const std::string& key) {
        static_cast<T*>(value)->try_emplace(key);
    };
    info.erase = [](void* value, const std::string& key) { static_cast<T*>(value)->erase(key); };
    // Returns copies in the map's key order, so a caller may insert or erase while going through
    // them.
    info.keys = [](const void* value) {
        std::vector<std::string> keys;
        for (const auto& entry : *static_cast<const T*>(value)) {
            keys.push_back(entry.first);
        }
        return keys;
    };
    return info;
}

// The kind tells what the untyped detail pointer points to, so the two must always match. The
// details are statics, which keeps the pointers valid after registration.
template <typename T>
std::pair<TypeKind, const void*> kindAndDetail() {
    if constexpr (DefinedPrimitive<T>) {
        return {TypeKind::Primitive, nullptr};
    } else if constexpr (ReflectedEnum<T>) {
        static const EnumTypeInfoImpl<T> info;
        // Converted to the base class before the type is lost: a reader that casts back to
        // EnumTypeInfo needs the address of that part, which need not be the address of the whole
        // object.
        return {TypeKind::Enum, static_cast<const EnumTypeInfo*>(&info)};
    } else if constexpr (IsOptional<T>::value) {
        static const OptionalTypeInfo info = makeOptionalInfo<T>();
        return {TypeKind::Optional, &info};
    } else if constexpr (IsVector<T>::value) {
        static const VectorTypeInfo info = makeVectorInfo<T>();
        return {TypeKind::Vector, &info};
    } else if constexpr (IsStringMap<T>::value) {
        static const MapTypeInfo info = makeMapInfo<T>();
        return {TypeKind::Map, &info};
    } else {
        static_assert(Record<T>);
        return {TypeKind::Struct, &rawStructTypeInfoStorage<T>()};
    }
}

template <typename R>
class FieldSink {
public:
    // Both references are only borrowed, so the record details and the sample must outlive the
    // sink.
    FieldSink(StructTypeInfo& owner, const R& sample) : owner_(owner), sample_(sample) {}

    // C may be a base of R, because a pointer to an inherited member has the type of the class
    // that declares it.
    template <typename M, typename C>
    requires std::derived_from<R, C>
    void add(std::string_view key, M C::*member) {
        static_assert(Reflectable<M>, "member type cannot be reflected");
        // The offset is measured on a live object, since offsetof cannot take a member pointer.
        // For a record of two 32-bit members the second lies 4 bytes in.
        const auto offset =
            static_cast<std::size_t>(reinterpret_cast<const char*>(&(sample_.*member)) -
                                     reinterpret_cast<const char*>(&sample_));
        const TypeInfo& type = rawTypeInfoStorage<M>();
        // An enum member keeps its own descriptor as type but names int32 as storage, matching the
        // 32-bit integer it is held in. For other members the two are the same.
        const TypeInfo& storage = ReflectedEnum<M> ? rawTypeInfoStorage<std::int32_t>() : type;
        FieldInfo& entry = StructTypeInfo::addField(owner_, key, type, storage, offset);
        StructTypeInfo::indexField(entry, owner_);
        // The entry above holds only addresses, so the member's type may be filled after it. This
        // is where a record that contains itself re-enters ensureRegistered.
        ensureRegistered<M>();
        if constexpr (ReflectedEnum<M>) {
            ensureRegistered<std::int32_t>();
        }
    }

private:
    StructTypeInfo& owner_;
    const R& sample_;
};

template <Record R>
void installFromStringParser(StructTypeInfo& info) {
    // A parser already in place is kept. Otherwise a FromString specialisation comes before the
    // record's own static function.
    if (info.fromStringParser) {
        return;
    }
    // The cast in the second branch asks for a parameter of exactly R&, so a reflectFromString
    // inherited from a base, which takes the base type, does not match.
    if constexpr (ParsesFromString<R>) {
        info.fromStringParser = [](ReflectedStruct& record, const std::string& text) {
            FromString<R>::parse(recordFrom<R>(record), text);
        };
    } else if constexpr (requires {
                             static_cast<void (*)(R&, const std::string&)>(&R::reflectFromString);
                         }) {
        info.fromStringParser = [](ReflectedStruct& record, const std::string& text) {
            R::reflectFromString(recordFrom<R>(record), text);
        };
    }
}

// A declared record's own static reflectPreRead, not one it inherits.
template <DeclaredRecord R>
void installDeclaredPreReadHook(StructTypeInfo& info) {
    using Hook = void (*)(Json::Value&);
    using Base = typename BaseOf<R>::type;
    if constexpr (requires { static_cast<Hook>(&R::reflectPreRead); }) {
        bool inherited = false;
        if constexpr (!std::is_void_v<Base>) {
            // Hooks have the same signature in every record, so the type cannot reveal an
            // inherited one; equal addresses can. Without this test a base's hook would also enter
            // the list of each derived record.
            if constexpr (requires { static_cast<Hook>(&Base::reflectPreRead); }) {
                inherited = static_cast<Hook>(&R::reflectPreRead) ==
                            static_cast<Hook>(&Base::reflectPreRead);
            }
        }
        if (!inherited) {
            info.preReadHooks.emplace_back(&R::reflectPreRead);
        }
    }
}

// Works in a fixed order: base, string parser, pre-read hook, then the fields, measured on a
// default-constructed sample. R must therefore be default-constructible.
template <Record R>
void describeRecord() {
    if constexpr (DeclaredRecord<R>) {
        // A derived record that leaves out REFLECT_RECORD inherits ReflectSelf_ naming its base,
        // which this catches.
        static_assert(std::is_same_v<typename R::ReflectSelf_, R>,
                      "a record needs REFLECT_RECORD naming itself");
    }
    using Base = typename BaseOf<R>::type;
    StructTypeInfo& info = rawStructTypeInfoStorage<R>();
    if constexpr (!std::is_void_v<Base>) {
        static_assert(Record<Base> && std::derived_from<R, Base>,
                      "the named base is not a reflected base record");
        // The base has to be registered before it is linked, so that setBase receives filled-in
        // details.
        ensureRegistered<Base>();
        StructTypeInfo::setBase(info, rawStructTypeInfoStorage<Base>());
    }
    installFromStringParser<R>(info);
    if constexpr (DeclaredRecord<R>) {
        installDeclaredPreReadHook<R>(info);
    }
    // Serves only for comparing addresses and measuring offsets, and is freed when the function
    // returns.
    const auto sample = std::make_unique<R>();
    if constexpr (!std::is_void_v<Base>) {
        // Base fields are read at their own offsets from the start of the derived record, so the
        // base part must lie at offset 0. Adding a virtual function to R over a base without one
        // can shift it.
        if (static_cast<const void*>(static_cast<const Base*>(sample.get())) != sample.get()) {
            throw std::logic_error("a reflected record must begin with its base record");
        }
    }
    // The same must hold for ReflectedStruct, since the string parsers receive the record as a
    // reference to it. Described records that do not derive from it skip the test.
    if constexpr (std::derived_from<R, ReflectedStruct>) {
        if (static_cast<const void*>(static_cast<const ReflectedStruct*>(sample.get())) !=
            sample.get()) {
            throw std::logic_error("a reflected record must begin with its base record");
        }
    }
    FieldSink<R> sink(info, *sample);
    if constexpr (DeclaredRecord<R>) {
        describeFields<R>(sink);
    } else {
        // The comma fold adds the fields from left to right, so they are recorded in the order in
        // which the description lists them.
        std::apply([&](const auto&... field) { (sink.add(field.key, field.member), ...); },
                   RecordDescription<R>::fields());
    }
}

// Constructing one makes T ready.
template <typename T>
struct TypeRegistrar {
    TypeRegistrar() { ensureRegistered<T>(); }
};

}  // namespace reflection::detail

namespace reflection {

// The complete descriptor of T.
template <typename T>
const TypeInfo& typeInfo() {
    return detail::typeInfoStorage<T>();
}

}  // namespace reflection
