#pragma once
// ISO-8601 time texts in UTC. Any thread.

#include <chrono>
#include <optional>
#include <string>

namespace controller {

// The current UTC time cut to whole seconds: 2020-05-14T09:30:00Z.
std::string nowAsIso8601Seconds();

// The current UTC time cut to whole milliseconds: 2020-05-14T09:30:00.123Z.
std::string nowAsIso8601();

// "%FT%TZ", then "%FT%T%Ez"; empty when neither reads the whole text.
std::optional<std::chrono::system_clock::time_point> parseIso8601(const std::string& text);

}  // namespace controller
