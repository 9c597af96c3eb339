#pragma once
// The process log's lines, kept from the first install on for the rest of the
// test program: a test clears them at its start and reads what it caused.
// Any thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/src/utils/logging/LogDestinations.h"

namespace test_support {

class ProcessLog {
public:
    // Once per process; later calls do nothing.
    static void install() {
        static const bool installed = [] {
            logging::setupCustomLog([](std::string_view line) {
                std::lock_guard lock(kept().mutex);
                kept().lines.emplace_back(line);
            });
            return true;
        }();
        (void)installed;
    }

    static std::vector<std::string> lines() {
        std::lock_guard lock(kept().mutex);
        return kept().lines;
    }

    static std::size_t count(const std::string& text) {
        std::lock_guard lock(kept().mutex);
        std::size_t found = 0;
        for (const auto& line : kept().lines) {
            found += line.find(text) != std::string::npos ? 1 : 0;
        }
        return found;
    }

    static bool contains(const std::string& text) { return count(text) != 0; }

    static void clear() {
        std::lock_guard lock(kept().mutex);
        kept().lines.clear();
    }

private:
    struct Kept {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    static Kept& kept() {
        static Kept log;
        return log;
    }
};

}  // namespace test_support
