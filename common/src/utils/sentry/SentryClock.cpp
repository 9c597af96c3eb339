/*
 * Reads the system's wall clock, so successive values can jump whenever the machine's time is
 * adjusted.
 */
#include "common/src/utils/sentry/SentryClock.h"

#include <chrono>

namespace sentry {

std::int64_t systemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace sentry
