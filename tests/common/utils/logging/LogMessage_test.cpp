/*
 * Sends values through the logging macros and LogMessage and compares what reaches the process
 * log. The tests that log hold a CapturedLines and read its lines afterwards. A message is written
 * when its LogMessage is destroyed, so a test ends the statement or closes a block before it
 * looks. The line format's time and file name functions are also called directly.
 */
#include "common/src/utils/logging/Log.h"

#include "common/src/utils/logging/LogLineFormat.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <gtest/gtest.h>

#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

namespace {

// Stands for a value whose output fails: its operator sets failbit and writes nothing.
struct Failing {};
std::ostream& operator<<(std::ostream& out, const Failing&) {
    out.setstate(std::ios::failbit);
    return out;
}

// Seven digits after the point: the time is written in units of 100 ns.
const char* const kTime = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{7})";

TEST(LogMessage, HeaderNamesLevelTimeAndSourceFile) {
    // Both separators, a drive with and without a backslash, a share, a bare name and a trailing
    // slash: the header must show Module.cpp for each.
    const char* paths[] = {"a/b/Module.cpp", "a\\b\\Module.cpp", "C:\\a\\Module.cpp",
                           "Module.cpp",     "C:Module.cpp",     "\\\\server\\share\\Module.cpp",
                           "a/./Module.cpp/"};
    for (const char* path : paths) {
        // A new capture for each path, so exactly one line is expected every time.
        CapturedLines log;
        { LogMessage(logging::LogLevel::Info, path, std::strlen(path), 12) << "x" << 5; }
        ASSERT_EQ(log.lines().size(), 1u) << path;
        std::regex shape(std::string(R"(\[Info: )") + kTime + R"(: Module\.cpp\(12\)\] x5)");
        EXPECT_TRUE(std::regex_match(log.lines()[0], shape)) << path << " -> " << log.lines()[0];
    }
}

TEST(LogMessage, HeaderAloneWhenNothingIsStreamedAndLevelNamesByValue) {
    struct Case {
        int level;
        const char* name;
    };
    // Values outside the named levels still give a complete header, with INVALID as the name.
    const Case cases[] = {
        {1, "Info"}, {2, "Warning"}, {3, "Error"}, {4, "INVALID"}, {-1, "INVALID"}};
    for (const Case& c : cases) {
        CapturedLines log;
        { LogMessage(static_cast<logging::LogLevel>(c.level), "Module.cpp", 10, 12); }
        ASSERT_EQ(log.lines().size(), 1u);
        std::regex shape(std::string(R"(\[)") + c.name + ": " + kTime +
                         R"(: Module\.cpp\(12\)\] )");
        EXPECT_TRUE(std::regex_match(log.lines()[0], shape)) << log.lines()[0];
    }
}

TEST(LogMessage, PathWithoutComponentIsPrintedWhole) {
    // With nothing but a root there is no last component to cut out, so the text is returned
    // whole.
    EXPECT_EQ(logging::sourceFileName("C:\\"), "C:\\");
    EXPECT_EQ(logging::sourceFileName("/"), "/");
    EXPECT_EQ(logging::sourceFileName(""), "");
}

TEST(LogMessage, StatementsOfEveryKindReachTheLog) {
    CapturedLines log;
    LOG_INFO(network) << "NetQueue: Setting up.";
    LOG_WARNING(file) << "w" << 1;
    LOG_ERROR(tarvelundservices) << std::string("e") << std::endl;
    LOG_PLAIN(Info) << "plain";
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    // The macros pass the file they are used in, which is this one.
    EXPECT_NE(lines[0].find("LogMessage_test.cpp("), std::string::npos);
    EXPECT_TRUE(lines[0].ends_with(")] NetQueue: Setting up."));
    EXPECT_TRUE(lines[1].starts_with("[Warning: "));
    EXPECT_TRUE(lines[1].ends_with("w1"));
    // std::endl is part of the message and stays in the line as a newline.
    EXPECT_TRUE(lines[2].ends_with("e\n"));
    EXPECT_TRUE(lines[3].ends_with(")] plain"));
}

// Counts how often it is formatted, through a pointer because the operator gets a const value.
struct Counted {
    int* formatted;
};
std::ostream& operator<<(std::ostream& out, const Counted& value) {
    ++*value.formatted;
    return out << "counted";
}

TEST(LogMessage, DebugLinesAreNeverWrittenNorFormatted) {
    CapturedLines log;
    int formatted = 0;
    LOG_DEBUG(test) << "nothing" << 3 << Counted{&formatted};
    LOG_PLAIN(Debug) << "nothing" << Counted{&formatted};
    LOG_SENSITIVE(Debug) << "nothing" << Counted{&formatted};
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(formatted, 0);
    // The counter does move for a level that is written, so the zero above means something.
    LOG_INFO(test) << Counted{&formatted};
    EXPECT_EQ(formatted, 1);
}

// One failed value discards the whole line, including the text before it, wherever in the
// statement it stands.
TEST(LogMessage, ValueThatFailsToFormatDropsTheLine) {
    CapturedLines log;
    LOG_INFO(test) << "before" << Failing{} << "after";
    // A null C string is treated like Failing: the line is dropped and the pointer is not read.
    const char* none = nullptr;
    LOG_INFO(test) << "before" << none << "after";
    LOG_ERROR(test) << "before" << Failing{};
    REPORT_EVENT(Error) << "before" << none;
    EXPECT_TRUE(log.lines().empty());
}

// Has no operator<<; the log writes what abbreviated() returns, hence "<short>" in the expected
// text.
struct Named {
    std::string abbreviated() const { return "<short>"; }
};
enum class Colour { Red };
std::ostream& operator<<(std::ostream& out, Colour) {
    return out << "red";
}

TEST(LogMessage, EveryValueIsWrittenAsAStreamWritesIt) {
    char mutableText[] = "m";
    const std::int64_t big = INT64_MIN;
    // An ordinary stream given the same values sets the standard, so true has to come out as 1 and
    // the unsigned char as the letter k.
    std::ostringstream expected;
    expected << "s" << std::string("t") << std::string_view("u") << mutableText << 'c' << -12 << 34u
             << big << static_cast<unsigned char>('k') << 1.5 << true << Colour::Red << "<short>"
             << std::endl;
    CapturedLines log;
    LOG_WARNING(test) << "s" << std::string("t") << std::string_view("u") << mutableText << 'c'
                      << -12 << 34u << big << static_cast<unsigned char>('k') << 1.5 << true
                      << Colour::Red << Named{} << std::endl;
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with(")] " + expected.str())) << log.lines()[0];
}

TEST(LogLineFormat, TimeIsWrittenAsTheCalendarFormatWritesIt) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10000000>>;
    // The epoch itself, a single tick that needs six leading zeros, the last tick of a leap day, a
    // time with fewer digits than the format has, and a date far ahead.
    const system_clock::time_point times[] = {
        system_clock::time_point{},
        system_clock::time_point{duration_cast<system_clock::duration>(Ticks{1})},
        date::sys_days{date::year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} +
            duration_cast<system_clock::duration>(Ticks{9999999}),
        date::sys_days{date::year{2026} / 12 / 27} + hours{5} + minutes{7} + seconds{3} +
            microseconds{123456},
        date::sys_days{date::year{2200} / 12 / 31},
    };
    for (const auto& time : times) {
        std::string written;
        logging::appendLogTime(written, time);
        // floor to Ticks makes the date library print the same seven fraction digits.
        EXPECT_EQ(written, date::format("%F %T", date::floor<Ticks>(time)));
    }
}

TEST(LogMessage, SwapHandsTheWholeLineToAnotherMessage) {
    CapturedLines log;
    {
        // Outlives the inner block, so the line can be finished after the statement it came from
        // is gone.
        LogMessage inner;
        {
            LogMessage statement(logging::LogLevel::Warning, "x/Taken.cpp", 11, 7);
            statement << "a";
            // Header, text and the duty to write the line move to inner. What is streamed into
            // statement from here on is lost.
            inner.swap(statement);
            EXPECT_FALSE(statement.enabled());
            statement << "ignored";
        }
        // statement has been destroyed without writing anything.
        EXPECT_TRUE(log.lines().empty());
        inner << "b";
        EXPECT_TRUE(inner.text().starts_with(inner.header()));
        EXPECT_TRUE(inner.header().ends_with("Taken.cpp(7)] "));
    }
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].ends_with("Taken.cpp(7)] ab"));
}

TEST(LogMessage, LinesFromSeveralThreadsNeverInterleave) {
    CapturedLines log;
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop goes on changing it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                LOG_INFO(thread) << "thread " << t << " line " << i << " " << std::string(64, 'x');
            }
        });
    }
    for (auto& thread : threads) {
        // All threads must be done before the lines are counted.
        thread.join();
    }
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // The next line number expected from each thread. Lines of different threads may come in any
    // order, those of one thread may not.
    std::vector<int> next(kThreads, 0);
    // The full match with 64 x at the end fails if another line cuts in. The thread number is a
    // single digit, so kThreads must not exceed 10.
    std::regex shape(std::string(R"(\[Info: )") + kTime +
                     R"(: LogMessage_test\.cpp\(\d+\)\] thread (\d) line (\d+) x{64})");
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        int t = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), next[t]++) << "lines of one thread keep their order";
    }
}

}  // namespace
