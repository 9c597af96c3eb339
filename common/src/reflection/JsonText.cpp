#include "common/src/reflection/JsonText.h"

#include "common/src/reflection/SurrogateEscapes.h"

#include <json/reader.h>
#include <json/writer.h>
#include <utf8.h>

#include <exception>
#include <memory>

namespace reflection {

namespace {

// The parser passes invalid bytes through and the writer turns them into
// U+FFFD, so such a file would be changed by the next save (two keys can even
// become one). It is refused instead, and kept as it is. Escapes are judged
// too: the check of the raw text cannot see what they decode to.
bool isValidText(std::string_view text, ErrorContext& context) {
    if (const auto invalid = utf8::find_invalid(text.begin(), text.end()); invalid != text.end()) {
        context.error(ErrorKind::InvalidUtf8,
                      "Invalid UTF-8 text at byte " + std::to_string(invalid - text.begin()));
        return false;
    }
    if (const auto escape = findUnpairedSurrogateEscape(text)) {
        context.error(ErrorKind::InvalidUtf8,
                      "Unpaired UTF-16 surrogate escape at byte " + std::to_string(*escape));
        return false;
    }
    return true;
}

}  // namespace

bool parseJson(Json::Value& result, std::string_view text, ErrorContext& context,
               const JsonParseOptions& options) {
    result = Json::Value();
    if (text.size() > options.maxBytes) {
        context.error(ErrorKind::Syntax, "JSON text of " + std::to_string(text.size()) +
                                             " bytes is larger than the limit of " +
                                             std::to_string(options.maxBytes) + " bytes");
        return false;
    }
    if (!options.allowInvalidText && !isValidText(text, context)) {
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = !options.allowDuplicateKeys;
    builder["stackLimit"] = 1000;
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
        context.error(ErrorKind::Syntax, failure.what());
        return false;
    } catch (...) {
        context.error(ErrorKind::Syntax, "The JSON reader failed");
        return false;
    }
    if (!parsed) {
        context.error(ErrorKind::Syntax, errors);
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
