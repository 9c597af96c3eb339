#pragma once
// The one wire layout of process-message arguments, as GVariant values:
// the argument list is "av"; each element is a variant holding
//   null        "mv" with nothing          bool   "b"
//   int         "i"                        double "d"
//   string      "s" (UTF-8)                binary "ay"
//   list        "av" (the same layout)     dictionary "a{sv}" (same values)
// Pure functions; any thread.

#include <glib.h>

#include <optional>

#include "launcher/cef_ui/messages/CefValues.h"

namespace cef_layer {

// A new floating GVariant of type "av".
GVariant* encodeArguments(const CefListValue& arguments);

// None when `parameters` is not an "av" of the layout above (an unknown
// element type makes the whole message invalid, so a receiver never sees a
// half-read list). A null `parameters` is an empty list.
std::optional<CefListValue> decodeArguments(GVariant* parameters);

}  // namespace cef_layer
