/*
 * Tries the Z form first and rereads the same text with a numeric offset if that fails.
 */
#include "common/src/utils/text/time/Iso8601.h"

#include <date/date.h>

#include <sstream>
#include <string>

namespace utils {

std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text) {
    std::istringstream in{std::string(text)};
    date::sys_time<std::chrono::system_clock::duration> when;
    in >> date::parse("%FT%TZ", when);
    if (in.fail()) {
        // The failure flags go first, since seekg does nothing on a stream that has failed.
        in.clear();
        in.seekg(0);
        in >> date::parse("%FT%T%Ez", when);
        if (in.fail()) {
            return std::nullopt;
        }
    }
    return std::chrono::system_clock::time_point(when.time_since_epoch());
}

}  // namespace utils
