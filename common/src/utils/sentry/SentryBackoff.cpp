#include "common/src/utils/sentry/SentryBackoff.h"

#include "common/src/utils/text/CaseInsensitive.h"

#include <cmath>
#include <cstdlib>

namespace sentry {
namespace {

// Far beyond any real answer, yet its milliseconds still fit in 64 bits.
constexpr double kLongestCountableSeconds = 1e12;
constexpr std::int64_t kUncountableBackoffSeconds = 24 * 60 * 60;

}  // namespace

std::int64_t backoffSeconds(const std::map<std::string, std::string>& responseHeaders) {
    std::int64_t delay = kDefaultBackoffSeconds;
    for (const auto& [name, value] : responseHeaders) {
        if (!utils::equalsIgnoreCase(name, "retry-after") || value.empty()) {
            continue;
        }
        // Like the C library: leading blanks skipped, the line end ignored,
        // a date or other text reads as 0.
        double seconds = std::strtod(value.c_str(), nullptr);
        if (std::isnan(seconds)) {
            delay = kDefaultBackoffSeconds;
        } else if (seconds + 0.5 >= kLongestCountableSeconds) {
            delay = kUncountableBackoffSeconds;
        } else if (seconds + 0.5 <= -kLongestCountableSeconds) {
            delay = 0;
        } else {
            delay = static_cast<std::int64_t>(seconds + 0.5);
        }
    }
    return delay;
}

}  // namespace sentry
