#include "common/src/utils/json/JsonParse.h"

#include <json/reader.h>
#include <utf8.h>

#include <exception>
#include <memory>

#include "common/src/utils/json/SurrogateEscapes.h"

namespace vantor::json {
namespace {

bool fail(ParseError& error, ParseErrorKind kind, std::string message) {
    error.kind = kind;
    error.message = std::move(message);
    return false;
}

// The parser passes invalid bytes through and the writer turns them into
// U+FFFD, so such a file would be changed by the next save (two keys can even
// become one). It is refused instead, and kept as it is. Escapes are judged
// too: the check of the raw text cannot see what they decode to.
bool isValidText(std::string_view text, ParseError& error) {
    if (const auto invalid = utf8::find_invalid(text.begin(), text.end()); invalid != text.end()) {
        return fail(error, ParseErrorKind::InvalidText,
                    "Invalid UTF-8 text at byte " + std::to_string(invalid - text.begin()));
    }
    if (const auto escape = findUnpairedSurrogateEscape(text)) {
        return fail(error, ParseErrorKind::InvalidText,
                    "Unpaired UTF-16 surrogate escape at byte " + std::to_string(*escape));
    }
    return true;
}

}  // namespace

bool parse(Json::Value& result, std::string_view text, const ParseOptions& options,
           ParseError& error) {
    result = Json::Value();
    if (text.size() > options.maxBytes) {
        return fail(error, ParseErrorKind::Syntax,
                    "JSON text of " + std::to_string(text.size()) +
                        " bytes is larger than the limit of " + std::to_string(options.maxBytes) +
                        " bytes");
    }
    if (!options.allowInvalidText && !isValidText(text, error)) {
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["rejectDupKeys"] = !options.allowDuplicateKeys;
    builder["stackLimit"] = kMaxDepth;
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
        return fail(error, ParseErrorKind::Syntax, failure.what());
    } catch (...) {
        return fail(error, ParseErrorKind::Syntax, "The JSON reader failed");
    }
    return parsed || fail(error, ParseErrorKind::Syntax, errors);
}

}  // namespace vantor::json
