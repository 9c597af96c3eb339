#pragma once
// How long the service asked the client to stop sending; pure, any thread.

#include <cstdint>
#include <map>
#include <string>

namespace sentry {

inline constexpr std::int64_t kDefaultBackoffSeconds = 60;

// The delay in whole seconds that a 429 or 503 answer asks for: its
// "retry-after" header (any letter case) read as a decimal number and rounded
// half up, or 60 seconds without the header. A value too large to count (or
// infinite) backs off for a day, so sending is never blocked for good.
std::int64_t backoffSeconds(const std::map<std::string, std::string>& responseHeaders);

}  // namespace sentry
