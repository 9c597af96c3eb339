/*
 * Collects log lines under a mutex, since threads may log at the same time, and hands out copies.
 * The sink holds a pointer to the object, so the object cannot be copied and its destructor puts
 * an empty sink in place.
 */
#pragma once
// Installs a sink into the process log that keeps every line, for one test.

#include "common/src/utils/logging/LogDestinations.h"
#include "tests/support/log_capture/SinkFromNow.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CapturedLines {
public:
    CapturedLines() {
        test_support::installSinkFromNow([this](std::string_view line) {
            std::lock_guard guard(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~CapturedLines() {
        logging::setupCustomLog([](std::string_view) {});
    }
    CapturedLines(const CapturedLines&) = delete;
    CapturedLines& operator=(const CapturedLines&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
