#pragma once
// The reflection runtime: records and enums declared once, read from and
// written to JSON by their descriptors.
//
//   REFLECT_ENUM(SortMode, ByLastPlayed, ByName);          // namespace scope
//
//   struct Resolution : reflection::ReflectedStruct {
//       REFLECT_RECORD(Resolution);
//       REFLECT_FIELD(std::int32_t, width){854};
//       REFLECT_FIELD(std::int32_t, height){480};
//   };
//
//   struct Profile : reflection::ReflectedStruct {
//       REFLECT_RECORD(Profile);
//       REFLECT_FIELD(std::string, name) = "Latest";
//       REFLECT_FIELD(SortMode, sortMode){SortMode::ByName};
//       REFLECT_FIELD(std::optional<Resolution>, resolution);
//       REFLECT_FIELD(std::vector<std::string>, tags);
//       REFLECT_FIELD(std::map<std::string, Resolution>, windows);
//       REFLECT_FIELD_KEY("os.version", std::string, osVersion);
//
//       // Optional: a JSON string where a Profile is expected.
//       static void reflectFromString(Profile& self, const std::string& text) {
//           Profile parsed;
//           parsed.name = text;
//           self = std::move(parsed);
//       }
//       // Optional: rewrite older forms before reading.
//       static void reflectPreRead(Json::Value& json);
//   };
//
//   struct JavaProfile : Profile {                       // a record with a base
//       REFLECT_RECORD(JavaProfile, Profile);
//       REFLECT_FIELD(bool, javaOnly){};
//   };
//
// Reading (never throws; every problem is a (path, message) pair):
//
//   reflection::ErrorContext context([&] { return path.native(); });
//   Profile profile;                                     // holds the defaults
//   reflection::readJsonText(profile, text, context);    // parse + read
//   // or: Json::Value json = reflection::parseJson(text, context);
//   //     reflection::fromJson(profile, json, context);
//   for (const auto& [where, message] : context.errors())
//       LOG_ERROR(parsing) << where << ": " << message;
//
// Writing:
//
//   Json::Value json = reflection::toJson(profile);
//   std::string text = reflection::writeJsonText(json);  // tabs, sorted keys
//
// Records and enums may also be described after their plain types, see
// Description.h (VANTOR_REFLECT_RECORD, VANTOR_REFLECT_DERIVED,
// VANTOR_REFLECT_ENUM, reflection::FromString<T>); they get the same
// descriptors.
//
// A record whose move must leave its source unchanged declares its copy
// operations (= default) and no move operations: its move then copies.
//
// Type-erased use: reflection::typeInfo<T>() is T's complete descriptor;
// reflection::StructPtr holds a value of a descriptor's type;
// reflection::fromJson(type, address, json, context) and
// reflection::toJson(type, address) work from a descriptor alone.
// reflection::addPreReadHook<T>(hook) appends a hook at initialisation.

#include "common/src/reflection/Description.h"
#include "common/src/reflection/Enum.h"
#include "common/src/reflection/EnumTypeInfo.h"
#include "common/src/reflection/ErrorContext.h"
#include "common/src/reflection/JsonReader.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/reflection/JsonWriter.h"
#include "common/src/reflection/Record.h"
#include "common/src/reflection/Registration.h"
#include "common/src/reflection/StructPtr.h"
#include "common/src/reflection/StructTypeInfo.h"
#include "common/src/reflection/TypeInfo.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reflection {

// The pre-read hooks of record T, run in order before a T is read. Append to
// them in initialisation, before any thread reads a T: reading takes no locks.
template <detail::Record T>
std::vector<PreReadHook>& preReadHooks() {
    detail::ensureRegistered<T>();
    return detail::rawStructTypeInfoStorage<T>().preReadHooks;
}

template <detail::Record T>
void addPreReadHook(PreReadHook hook) {
    preReadHooks<T>().push_back(std::move(hook));
}

// The enum's name, without namespace.
template <detail::ReflectedEnum E>
std::string_view enumName() {
    return typeInfo<E>().enumInfo()->name();
}

// (name, value) of every enumerator, in declaration order.
template <detail::ReflectedEnum E>
std::vector<std::pair<std::string_view, std::int64_t>> enumEntries() {
    std::vector<std::pair<std::string_view, std::int64_t>> entries;
    for (const EnumEntry& entry : typeInfo<E>().enumInfo()->entries()) {
        entries.emplace_back(entry.name, entry.value);
    }
    return entries;
}

// Name of an enum value; "INVALID" for a value without one.
template <detail::ReflectedEnum E>
std::string_view enumToString(E value) {
    return typeInfo<E>().enumInfo()->toString(static_cast<std::int32_t>(value));
}

// Sets the value named by the text (letter case ignored); false, leaving the
// value alone, when no name matches. Offered with both argument orders.
template <detail::ReflectedEnum E>
bool enumFromString(E& value, std::string_view text) {
    return typeInfo<E>().enumInfo()->fromString(&value, text);
}

template <detail::ReflectedEnum E>
bool enumFromString(std::string_view text, E& value) {
    return enumFromString(value, text);
}

}  // namespace reflection
