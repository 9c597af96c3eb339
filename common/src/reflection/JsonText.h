#pragma once
// JSON text: strict parsing (comments allowed, repeated keys, trailing commas
// and a byte-order mark rejected) and the default text form (tab indentation,
// members in byte order of their keys, 17 significant digits). Each call has
// its own reader or writer; any thread may call these.

#include "common/src/reflection/ErrorContext.h"
#include "common/src/reflection/JsonReader.h"
#include "common/src/reflection/Registration.h"
#include "common/src/reflection/TypeInfo.h"

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace reflection {

// Parses into `result` (first set to null). A failure is recorded in the
// context as one error carrying the parser's message (kind Syntax), or the
// offset of the first byte that is not valid UTF-8 (kind InvalidUtf8: such
// text is refused, since writing it back would change it); returns whether
// parsing succeeded.
bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context);
Json::Value parseJson(std::string_view text, ErrorContext& context);

// Parses, then reads into the value whether or not parsing succeeded, so a
// record read from broken text also reports "Expected object".
void readJsonText(void* value, const TypeInfo& type, std::string_view text, ErrorContext& context);

template <typename T>
void readJsonText(T& value, std::string_view text, ErrorContext& context) {
    readJsonText(&value, typeInfo<T>(), text, context);
}

// The text form of the JSON library's default stream writer.
std::string writeJsonText(const Json::Value& json);

}  // namespace reflection
