#pragma once
// Installs a sink into the process log that receives only the lines written
// from now on. The log replays its start-up buffer into the first sink it
// gets, which would hand a test's capture the lines earlier tests wrote
// before any sink existed; those are dropped here first. Called on the test
// thread.

#include "common/src/utils/logging/LogDestinations.h"

#include <utility>

namespace test_support {

inline void installSinkFromNow(logging::LogSink sink) {
    if (auto current = logging::currentLogSystem()) {
        current->takeStartupBuffer();
    }
    logging::setupCustomLog(std::move(sink));
}

}  // namespace test_support
