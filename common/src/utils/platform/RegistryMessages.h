#pragma once
// The log lines of failed registry reads, the same on every platform.

#include "common/src/utils/logging/Log.h"

#include <cstddef>

namespace platform {

inline void logRegistryValueTooLong(std::size_t neededUnits) {
    LOG_BREADCRUMB(Error, config)
        << "Failed to read the whole string from the registry, increase buffer to fit a minimum of "
        << neededUnits << " elements";
}

inline void logRegistryReadFailed(long errorNumber) {
    LOG_BREADCRUMB(Error, config) << "Failed to read registry, unknown error " << errorNumber;
}

inline void logRegistryKeyNotWritable() {
    LOG_BREADCRUMB(Error, config) << "Failed to write registry: key not open for writing";
}

}  // namespace platform
