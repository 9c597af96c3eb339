/*
 * Formats and parses UTC time texts with the date library; the cut before formatting decides how
 * many decimals %T prints.
 */
#include "launcher/core/controller/IsoTime.h"

#include <date/date.h>

#include <sstream>

namespace controller {

std::string nowAsIso8601Seconds() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return date::format("%FT%TZ", now);
}

std::string nowAsIso8601() {
    const auto now =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return date::format("%FT%TZ", now);
}

std::optional<std::chrono::system_clock::time_point> parseIso8601(const std::string& text) {
    for (const char* format : {"%FT%TZ", "%FT%T%Ez"}) {
        // Each format needs a fresh stream, since a failed parse leaves the old one partly read.
        std::istringstream in(text);
        std::chrono::system_clock::time_point point;
        in >> date::parse(format, point);
        // Trailing text rejects the format. With %Ez, 11:30:00+02:00 yields 09:30:00 UTC.
        if (!in.fail() && in.peek() == std::char_traits<char>::eof()) {
            return point;
        }
    }
    return std::nullopt;
}

}  // namespace controller
