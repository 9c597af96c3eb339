#pragma once
// JSON text: strict parsing (comments allowed, repeated keys, trailing commas
// and a byte-order mark rejected) and the default text form (tab indentation,
// members in byte order of their keys, 17 significant digits). Each call has
// its own reader or writer; any thread may call these.

#include "common/src/reflection/ErrorContext.h"
#include "common/src/reflection/JsonReader.h"
#include "common/src/reflection/Registration.h"
#include "common/src/reflection/TypeInfo.h"
#include "common/src/utils/json/JsonParse.h"

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace reflection {

// How one reader's text is judged (the strict reading by default).
using JsonParseOptions = vantor::json::ParseOptions;
inline constexpr std::size_t kMaxJsonTextBytes = vantor::json::kMaxTextBytes;

// The reflection runtime's form of the one entry through which outside and
// stored JSON text is parsed (vantor::json::parse), on any thread; it never
// throws. Parses into `result` (first set to null); nesting
// deeper than 1000 levels and text above the size limit fail. A failure is
// recorded in the context as one error: the parser's message (kind Syntax,
// every error the parser raises included), or the offset of the first byte
// that is not valid UTF-8 or of an escaped surrogate that is not half of a
// pair (kind InvalidUtf8: such text is refused, since writing it back would
// change it); returns whether parsing succeeded.
bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context,
               const JsonParseOptions& options = {});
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
