/*
 * Joins the strict text parser to the reflection runtime: text becomes a JSON value, a parser
 * failure becomes one context error, and the value is then read through its descriptor.
 */
#include "common/src/reflection/JsonText.h"

#include <json/writer.h>

namespace reflection {

bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context,
               const JsonParseOptions& options) {
    vantor::json::ParseError error;
    if (vantor::json::parse(result, text, options, error)) {
        return true;
    }
    // Only InvalidText becomes an encoding error; every other kind the parser reports is filed as
    // Syntax, with the message passed on unchanged.
    context.error(error.kind == vantor::json::ParseErrorKind::InvalidText ? ErrorKind::InvalidUtf8
                                                                          : ErrorKind::Syntax,
                  error.message);
    return false;
}

Json::Value parseJson(std::string_view text, ErrorContext& context) {
    Json::Value result;
    parseJson(result, text, context);
    return result;
}

void readJsonText(void* value, const TypeInfo& type, std::string_view text, ErrorContext& context) {
    Json::Value json;
    parseJson(json, text, context);
    fromJson(type, value, json, context);
}

std::string writeJsonText(const Json::Value& json) {
    const Json::StreamWriterBuilder builder;
    return Json::writeString(builder, json);
}

}  // namespace reflection
