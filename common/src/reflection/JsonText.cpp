#include "common/src/reflection/JsonText.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

namespace reflection {

bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context) {
    result = Json::Value();
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = true;
    // Newer versions of the library accept these by default; files must read
    // the same as with the version the formats were made with.
    builder["allowTrailingCommas"] = false;
    builder["skipBom"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = text.empty() ? "" : text.data();
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(begin, begin + text.size(), &result, &errors);
    } catch (const std::exception& failure) {
        // The nesting limit raises instead of returning.
        context.error(failure.what());
        return false;
    }
    if (!parsed) {
        context.error(errors);
    }
    return parsed;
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
