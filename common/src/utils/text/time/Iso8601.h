#pragma once
// Reading ISO-8601 timestamps. Stateless: any thread may call it.

#include <chrono>
#include <optional>
#include <string_view>

namespace utils {

// Reads "2020-04-09T06:31:34Z" (fractional seconds allowed) or the same with a
// numeric offset such as "+02:00", which is applied so the result is UTC.
// Text after the timestamp is not examined. Empty when neither form matches.
std::optional<std::chrono::system_clock::time_point> parseIso8601(std::string_view text);

}  // namespace utils
