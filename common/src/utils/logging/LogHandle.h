#pragma once
// What the bootstrap hands to the core so that both write through one log.
// The core calls the bootstrap's object directly, so both must be built with
// the same LogSystem layout and runtime library (the core's interface version
// stands for that agreement).

#include "common/src/utils/logging/LogSystem.h"

#include <memory>

namespace logging {

struct LogHandle {
    std::shared_ptr<LogSystem> system;
};

}  // namespace logging
