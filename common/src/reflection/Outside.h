#pragma once
// Describing a record or an enum from outside its type, for records that stay
// aggregates of plain members and for enums declared where the reflection
// declarations cannot go. One specialisation of OutsideDescription<T>, at
// namespace scope right after the type, stands in for REFLECT_RECORD and
// REFLECT_FIELD or for REFLECT_ENUM (Describe.h writes these for you):
//
//   template <>
//   struct reflection::OutsideDescription<Resolution> {
//       using Base = void;  // or the record that Resolution extends
//       static void fields(reflection::detail::FieldSink<Resolution>& sink) {
//           sink.add("width", &Resolution::width);
//           sink.add("height", &Resolution::height);
//       }
//       // Optional: a JSON string where a Resolution is expected.
//       static void fromString(Resolution& self, const std::string& text);
//   };
//
//   template <>
//   struct reflection::OutsideDescription<SortMode> {
//       static const reflection::detail::EnumDeclaration& declaration();
//   };
//
// A record described so still derives from reflection::ReflectedStruct, and
// its descriptor is built, registered and used exactly like that of a record
// declared inside: one descriptor per type. The specialisation must be seen
// wherever the type's descriptor may first be asked for, so it belongs in the
// type's own header.

namespace reflection {

template <typename T>
struct OutsideDescription;

namespace detail {

template <typename T>
concept RecordDescribedOutside = requires {
    typename OutsideDescription<T>::Base;
};

template <typename T>
concept EnumDescribedOutside = requires {
    OutsideDescription<T>::declaration();
};

}  // namespace detail
}  // namespace reflection
