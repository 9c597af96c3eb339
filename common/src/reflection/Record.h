#pragma once
// Declaring a reflected record. Every member is declared once, with its key
// and default, by REFLECT_FIELD; the record's descriptor is built from those
// declarations in declaration order when the type is first asked for.
//
//   struct Profile : reflection::ReflectedStruct {
//       REFLECT_RECORD(Profile);
//       REFLECT_FIELD(std::string, name) = "Default";           // key "name"
//       REFLECT_FIELD_KEY("os.version", std::string, osVersion); // explicit key
//       REFLECT_FIELD(std::map<std::string, Profile>, ...);      // commas are fine
//   };
//   struct Derived : Profile {
//       REFLECT_RECORD(Derived, Profile);                         // names the base
//       REFLECT_FIELD(bool, extra){true};
//   };
//
// Members without an initialiser are value-initialised (zero, false, empty)
// when the runtime constructs a record; give scalars an initialiser ({} or a
// value) so that records built in code start the same way.
//
// Optional pieces a record may declare:
//   static void reflectFromString(Profile& self, const std::string& text);
//       reads the record from a JSON string that stands where it is expected;
//   static void reflectPreRead(Json::Value& json);
//       may rewrite the JSON value before a record of this type is read.
// REFLECT_FIELD declarations must follow each other without anything else in
// between that uses __COUNTER__ (such as another record declared inside).

#include "common/src/reflection/Preprocessor.h"
#include "common/src/reflection/Registration.h"

#include <utility>

#define REFLECT_RECORD(...) REFLECT_CAT(REFLECT_RECORD_, REFLECT_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define REFLECT_RECORD_1(Self) REFLECT_RECORD_2(Self, void)
#define REFLECT_RECORD_2(Self, Base)                         \
    using ReflectSelf_ = Self;                               \
    using ReflectBase_ = Base;                               \
    static constexpr int reflectFirstSlot_ = __COUNTER__;    \
    /* hides the base record's members from the slot scan */ \
    static void reflectField_(::reflection::detail::NoSlot, ::reflection::detail::FieldSink<Self>&)

// REFLECT_FIELD(Type, name): a member whose JSON key is its name.
#define REFLECT_FIELD(...)                                                                       \
    REFLECT_FIELD_IMPL_(REFLECT_STRINGIZE(REFLECT_LAST(__VA_ARGS__)), REFLECT_LAST(__VA_ARGS__), \
                        REFLECT_INIT(__VA_ARGS__))

// REFLECT_FIELD_KEY("key", Type, name): a member with an explicit JSON key.
#define REFLECT_FIELD_KEY(key, ...) \
    REFLECT_FIELD_IMPL_(key, REFLECT_LAST(__VA_ARGS__), REFLECT_INIT(__VA_ARGS__))

#define REFLECT_FIELD_IMPL_(key, name, ...)                                                        \
    static constexpr int REFLECT_CAT(reflectSlotOf_, name) = __COUNTER__ - reflectFirstSlot_ - 1;  \
    /* a gap in the slots (another __COUNTER__ user in between) fails here */                      \
    static_assert(                                                                                 \
        requires(::reflection::detail::FieldSink<ReflectSelf_> & sink) {                           \
            reflectField_(::reflection::detail::PreviousSlot<REFLECT_CAT(reflectSlotOf_, name)>{}, \
                          sink);                                                                   \
        },                                                                                         \
        "REFLECT_FIELD declarations must follow each other directly");                             \
    static void reflectField_(::reflection::detail::Slot<REFLECT_CAT(reflectSlotOf_, name)>,       \
                              ::reflection::detail::FieldSink<ReflectSelf_>& sink) {               \
        sink.add(key, &ReflectSelf_::name);                                                        \
    }                                                                                              \
    __VA_ARGS__ name
