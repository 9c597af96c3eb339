#pragma once
// The wall clock of the error reports, in milliseconds since 1970-01-01 UTC.
// Replaceable so that deadlines can be tested to the millisecond; any thread.

#include <cstdint>
#include <functional>

namespace sentry {

using MillisecondClock = std::function<std::int64_t()>;

std::int64_t systemMilliseconds();

}  // namespace sentry
