#include "common/src/utils/logging/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <regex>
#include <sstream>

namespace {

// Captures what the log emits while it lives.
class CapturedLog {
public:
    CapturedLog() : previous_(std::clog.rdbuf(buffer_.rdbuf())) {}
    ~CapturedLog() { std::clog.rdbuf(previous_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

TEST(LogMessage, HeaderNamesLevelTimeAndSourceFile) {
    const char paths[][24] = {"a/b/Module.cpp", "a\\b\\Module.cpp", "C:\\a\\Module.cpp",
                              "Module.cpp"};
    for (const char* path : paths) {
        CapturedLog log;
        { LogMessage(logging::LogLevel::Info, path, std::strlen(path), 12) << "x" << 5; }
        std::regex shape(
            R"(\[Info: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{7}: Module\.cpp\(12\)\] x5\n)");
        EXPECT_TRUE(std::regex_match(log.text(), shape)) << path << " -> " << log.text();
    }
}

TEST(LogMessage, DebugLinesAreNeverWritten) {
    CapturedLog log;
    LOG_DEBUG(test) << "nothing";
    EXPECT_EQ(log.text(), "");
}

}  // namespace
