#pragma once
// The one entry through which stored files and outside answers are parsed as
// JSON: bounded in size and depth, strict by default, never throwing. Each
// call has its own reader; any thread may call it.

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::json {

// The largest JSON text read: far above any file or answer the launcher
// handles, so that a runaway one fails as text instead of exhausting memory.
inline constexpr std::size_t kMaxTextBytes = 64u * 1024 * 1024;
// Nesting beyond this fails (the reader's recursion is bounded by it).
inline constexpr int kMaxDepth = 1000;

// How one reader's text is judged. The defaults are the strict reading that
// every stored file and service answer gets: comments allowed; repeated keys,
// trailing commas, a byte-order mark, text that is not UTF-8 and escaped
// surrogates that are not half of a pair refused.
struct ParseOptions {
    // Of two members named alike the later wins instead of failing the parse
    // (files whose format always read them so).
    bool allowDuplicateKeys = false;
    // Strings are opaque bytes (tokens kept as they were issued): neither the
    // UTF-8 check nor the surrogate check applies.
    bool allowInvalidText = false;
    std::size_t maxBytes = kMaxTextBytes;
};

enum class ParseErrorKind {
    // Not JSON: the parser's own failures, too deep nesting and too large text.
    Syntax,
    // Not valid UTF-8, or an escaped surrogate that is not half of a pair.
    InvalidText,
};

struct ParseError {
    ParseErrorKind kind = ParseErrorKind::Syntax;
    std::string message;
};

// Parses into `result` (first set to null); false with the error on failure.
// Every error the parser raises is caught and becomes a Syntax error.
bool parse(Json::Value& result, std::string_view text, const ParseOptions& options,
           ParseError& error);

}  // namespace vantor::json
