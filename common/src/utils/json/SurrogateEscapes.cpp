/*
 * Scans JSON text once from left to right for a surrogate escape without its partner. The outer
 * loop hands each string and comment to a helper that returns the offset just past it, so a quote
 * inside a comment opens no string and "//" inside a string opens no comment. A bad escape is
 * reported through a shared optional offset, which also ends the outer loop.
 */
#include "common/src/utils/json/SurrogateEscapes.h"

namespace vantor::json {
namespace {

// The code unit of the escape "\uXXXX" at `at`, nothing when it is not one.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
    // The length is checked first, so an offset at or past the end gives nothing instead of an
    // out-of-range read.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHigh(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Past the string whose opening quote is at `at`; reports a bad escape.
std::size_t skipString(std::string_view text, std::size_t at, std::optional<std::size_t>& bad) {
    std::size_t i = at + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            return i + 1;
        }
        if (c != '\\') {
            ++i;
            continue;
        }
        const std::optional<unsigned> unit = escapedUnit(text, i);
        if (!unit) {
            // Steps over the escaped character as well: an escaped quote must not end the string,
            // and the second of two backslashes must not start an escape.
            i += 2;
            continue;
        }
        if (isLow(*unit)) {
            bad = i;
            return text.size();
        }
        if (isHigh(*unit)) {
            const std::optional<unsigned> next = escapedUnit(text, i + 6);
            if (!next || !isLow(*next)) {
                bad = i;
                return text.size();
            }
            i += 12;
            continue;
        }
        i += 6;
    }
    return i;
}

std::size_t skipComment(std::string_view text, std::size_t at) {
    if (text[at + 1] == '/') {
        const std::size_t end = text.find('\n', at + 2);
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
}

}  // namespace

std::optional<std::size_t> findUnpairedSurrogateEscape(std::string_view text) {
    std::optional<std::size_t> bad;
    std::size_t i = 0;
    while (i < text.size() && !bad) {
        const char c = text[i];
        if (c == '"') {
            i = skipString(text, i, bad);
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            i = skipComment(text, i);
        } else {
            ++i;
        }
    }
    return bad;
}

}  // namespace vantor::json
