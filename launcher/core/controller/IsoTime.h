#pragma once
// The current time as ISO-8601 text in UTC. Any thread.

#include <string>

namespace controller {

// The current UTC time cut to whole seconds: 2020-05-14T09:30:00Z.
std::string nowAsIso8601Seconds();

// The current UTC time cut to whole milliseconds: 2020-05-14T09:30:00.123Z.
std::string nowAsIso8601();

}  // namespace controller
