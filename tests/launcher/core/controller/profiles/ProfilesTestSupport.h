/*
 * Log capture works by swapping the log sink, and the destructor of LogCapture puts the file log
 * back, so two captures must not overlap. The file helpers report no errors, so a test notices a
 * failure only by the content.
 */
#pragma once
// What the profiles tests share: a fresh work folder per test, the log lines
// written while a capture lives, and file reading and writing.

#include "common/src/utils/logging/LogDestinations.h"
#include "tests/support/log_capture/SinkFromNow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace profiles_test {

class LogCapture {
public:
    // The sink shares ownership of the lines, so the storage stays valid for as long as the sink
    // exists, even after the capture is gone.
    LogCapture() : lines_(std::make_shared<Lines>()) {
        test_support::installSinkFromNow([lines = lines_](std::string_view line) {
            std::lock_guard lock(lines->mutex);
            lines->lines.emplace_back(line);
        });
    }
    ~LogCapture() { logging::restoreFileLog(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Counts lines, not occurrences. The lock is needed because other threads may be logging
    // meanwhile.
    std::size_t count(const std::string& text) const {
        std::lock_guard lock(lines_->mutex);
        std::size_t found = 0;
        for (const auto& line : lines_->lines) {
            found += line.find(text) != std::string::npos ? 1 : 0;
        }
        return found;
    }
    bool contains(const std::string& text) const { return count(text) != 0; }

private:
    struct Lines {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Lines> lines_;
};

inline std::filesystem::path freshFolder(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // Names of parameterized tests contain slashes, which would create nested folders.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    // The process id keeps test processes that run in parallel apart.
    auto folder = std::filesystem::temp_directory_path() /
                  (prefix + "-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A missing file gives an empty string.
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is written before the
    // caller goes on.
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace profiles_test
