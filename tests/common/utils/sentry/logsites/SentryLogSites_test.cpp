/*
 * Follows a log statement from the macro to its two outputs, the written log line and the record
 * handed to the connected report receiver. CapturedLines holds the first and RecordingReceiver the
 * second, so each test compares what both saw. Ordinary statements become breadcrumbs and error
 * statements become events; the tests then cover the exceptions, such as plain, sensitive, failed
 * or suppressed statements. The receiver is connected for the whole process while it lives, so a
 * test has at most one at a time.
 */
#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/logging/Log.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/common/utils/sentry/logsites/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Whole seconds, the unit of a breadcrumb's timestamp, so that readings before and after a
// statement can bracket it.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Inserting this puts the stream into a failed state, as a broken output operator would, and the
// insertions after it write nothing.
struct Failing {};
std::ostream& operator<<(std::ostream& out, const Failing&) {
    out.setstate(std::ios::failbit);
    return out;
}

TEST(SentryLogSites, OrdinaryStatementLeavesTheWholeLineAsBreadcrumb) {
    CapturedLines log;
    RecordingReceiver receiver;
    const std::int64_t before = nowSeconds();
    LOG_WARNING(skins) << "Skin " << 7 << " missing";
    const std::int64_t after = nowSeconds();

    ASSERT_EQ(log.lines().size(), 1u);
    auto breadcrumbs = receiver.breadcrumbs();
    ASSERT_EQ(breadcrumbs.size(), 1u);
    // The breadcrumb carries the finished line with its header and time, not just the streamed
    // text.
    EXPECT_EQ(breadcrumbs[0].message, log.lines()[0]);
    EXPECT_TRUE(
        std::regex_match(breadcrumbs[0].message,
                         std::regex(R"(\[Warning: \d{4}-.*: SentryLogSites_test\.cpp\(\d+\)\] )"
                                    R"(Skin 7 missing)")))
        << breadcrumbs[0].message;
    EXPECT_EQ(breadcrumbs[0].level, 2);
    EXPECT_EQ(breadcrumbs[0].category, static_cast<int>(logging::LogCategory::skins));
    EXPECT_EQ(breadcrumbs[0].type, "default");
    EXPECT_GE(breadcrumbs[0].timestamp, before);
    EXPECT_LE(breadcrumbs[0].timestamp, after);
    EXPECT_TRUE(receiver.events().empty());
}

TEST(SentryLogSites, ErrorStatementSendsAnEventBeforeItsLineIsWritten) {
    RecordingReceiver receiver;
    // Each written line appends the number of events received so far. The result {1} thus proves
    // two things: one line was written, and the event had arrived before it. With the opposite
    // order it would be {0}.
    std::vector<std::size_t> eventsSeenByTheSink;
    logging::setupCustomLog(
        [&](std::string_view) { eventsSeenByTheSink.push_back(receiver.events().size()); });
    LOG_ERROR(file) << "install failed";
    // The sink refers to locals of this test, so it is replaced before they go out of scope.
    logging::setupCustomLog([](std::string_view) {});

    auto events = receiver.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("SentryLogSites_test.cpp("), std::string::npos);
    EXPECT_NE(events[0].find(")] install failed"), std::string::npos);
    EXPECT_EQ(eventsSeenByTheSink, std::vector<std::size_t>{1});
    // An error statement leaves an event in place of a breadcrumb, not both.
    EXPECT_TRUE(receiver.breadcrumbs().empty());
}

TEST(SentryLogSites, StatementsThatReportNothing) {
    CapturedLines log;
    RecordingReceiver receiver;
    // Seven statements follow, each leaving the normal path in its own way, except for the
    // unmarked error that serves as the control.
    LOG_DEBUG(game) << "never formatted";
    LOG_PLAIN(Error) << "plain error";
    LOG_SENSITIVE(Info) << "secret";
    LOG_INFO(auth) << "user " << Failing() << "dropped";
    LOG_INFO(auth).markSensitive() << "sealed breadcrumb";
    LOG_ERROR(auth) << "sealed "
                    << "event";
    (LOG_ERROR(auth) << "token ").markSensitive() << "qwzz";

    // The plain, the sensitive and the two marked statements are written.
    auto lines = log.lines();
    // Five of seven: the debug statement and the one whose stream failed write no line. The
    // unmarked error is the fifth, next to the four named above.
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("sealed breadcrumb"), std::string::npos) << line;
        EXPECT_EQ(line.find("qwzz"), std::string::npos) << line;
    }
    EXPECT_TRUE(receiver.breadcrumbs().empty());
    // Only the unmarked error statement reaches the reports.
    auto events = receiver.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("sealed event"), std::string::npos);
}

TEST(SentryLogSites, RecordWithoutLogLineReportsItsOwnHeader) {
    CapturedLines log;
    // These records are built directly, without a log macro. The number after each path is its
    // length, 18 for the first, followed by the line number. Each is a temporary that reports when
    // it is destroyed at the end of its statement.
    RecordingReceiver receiver;
    { sentry::SentryEventMessage(3, "C:\\src\\Product.cpp", 18, 42) << "install failed"; }
    { sentry::SentryBreadcrumbMessage(4, "a/b/Thing.cpp", 13, 7, 16, "default") << "x"; }
    { sentry::SentryEventMessage(9, "Odd.cpp", 7, 1) << "y"; }
    { sentry::SentryEventMessage(0, "Quiet.cpp", 9, 1) << "z"; }

    EXPECT_TRUE(log.lines().empty());
    // The directory is cut at either kind of slash. Level 9 is out of range and still reported,
    // marked INVALID, while level 0 is dropped, so only two of the three events arrive.
    EXPECT_EQ(receiver.events(),
              (std::vector<std::string>{"[Error: Product.cpp(42)] install failed",
                                        "[INVALID: Odd.cpp(1)] y"}));
    auto breadcrumbs = receiver.breadcrumbs();
    ASSERT_EQ(breadcrumbs.size(), 1u);
    EXPECT_EQ(breadcrumbs[0].message, "[Exception: Thing.cpp(7)] x");
    EXPECT_EQ(breadcrumbs[0].category, 16);
}

TEST(SentryLogSites, FixedTextEventBesideABreadcrumbLine) {
    CapturedLines log;
    RecordingReceiver receiver;
    LOG_BREADCRUMB(Error, file) << "Error reading cached SHA-1: "
                                << "bad line";
    // __LINE__ + 1 has to name the statement directly below; a line put between the two breaks the
    // expected text.
    const int errorLine = __LINE__ + 1;
    REPORT_EVENT(Error) << "Failed to read sha1 line";
    const int warningLine = __LINE__ + 1;
    REPORT_EVENT(Warning) << "Failed to parse one or more local versions";

    // Only LOG_BREADCRUMB writes a line. REPORT_EVENT goes to the receiver alone, and
    // LOG_BREADCRUMB stays a breadcrumb even at level Error.
    ASSERT_EQ(log.lines().size(), 1u);
    auto breadcrumbs = receiver.breadcrumbs();
    ASSERT_EQ(breadcrumbs.size(), 1u);
    EXPECT_EQ(breadcrumbs[0].message, log.lines()[0]);
    EXPECT_EQ(breadcrumbs[0].level, 3);
    EXPECT_EQ(receiver.events(),
              (std::vector<std::string>{
                  "[Error: SentryLogSites_test.cpp(" + std::to_string(errorLine) +
                      ")] Failed to read sha1 line",
                  "[Warning: SentryLogSites_test.cpp(" + std::to_string(warningLine) +
                      ")] Failed to parse one or more local versions"}));
}

TEST(SentryLogSites, SuppressedThreadWritesPlainLines) {
    CapturedLines log;
    RecordingReceiver receiver;
    {
        // Suppression lasts as long as this object. Inside the block log lines are still written
        // but no record is made, which keeps the sending of a report from causing further reports.
        sentry::ScopedReportSuppression quiet;
        LOG_INFO(network) << "sending a report";
        LOG_ERROR(network) << "report failed";
        REPORT_EVENT(Error) << "Failed to send";
    }
    LOG_INFO(network) << "after";
    // Two lines from inside the block and "after"; the suppressed REPORT_EVENT writes none.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(receiver.events().empty());
    ASSERT_EQ(receiver.breadcrumbs().size(), 1u);
    EXPECT_NE(receiver.breadcrumbs()[0].message.find("after"), std::string::npos);
}

TEST(SentryLogSites, WithoutReceiverStatementsOnlyLog) {
    CapturedLines log;
    LOG_INFO(startup) << "a";
    LOG_ERROR(startup) << "b";
    REPORT_EVENT(Error) << "c";
    // With no receiver connected REPORT_EVENT has no effect at all, not even a log line.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(SentryLogSites, PathsAreLoggedInTheirScrubbedLogForm) {
    using vantor::filesystem::path;
    CapturedLines log;
    RecordingReceiver receiver;
    const path file = path::from_windows("C:\\Users\\ana\\launcher_log.txt");
    LOG_INFO(file) << "Log at " << file;
    // The scrubber fetches the connected receiver on each call and uses it unchecked, so it may
    // only be installed while a receiver lives.
    vantor::filesystem::set_log_scrubber(
        [](const std::string& text) { return sentry::connectedReportReceiver()->scrub(text); });
    receiver.hidden = "ana";
    // Taken while the scrubber is installed and "ana" is hidden, so it is the form the next two
    // statements must produce.
    const std::string hiddenForm = file.abbreviated();
    LOG_INFO(file) << "Log at " << file;
    { sentry::SentryBreadcrumbMessage(1, "F.cpp", 5, 1, 15, "default") << file; }
    // Removed before the receiver is destroyed, since a path logged later would otherwise be
    // scrubbed through a null pointer.
    vantor::filesystem::set_log_scrubber(nullptr);

    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[0].find("] Log at C/.../launcher_log.txt"), std::string::npos);
    EXPECT_NE(hiddenForm.find("..."), std::string::npos);
    EXPECT_NE(log.lines()[1].find("] Log at " + hiddenForm), std::string::npos);
    EXPECT_EQ(log.lines()[1].find("ana"), std::string::npos);
    EXPECT_EQ(receiver.breadcrumbs().back().message, "[Info: F.cpp(1)] " + hiddenForm);
}

TEST(SentryLogSites, ConcurrentStatementsEachLeaveOneRecord) {
    CapturedLines log;
    RecordingReceiver receiver;
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 10 == 0) {
                    LOG_ERROR(thread) << "thread " << t << " error " << i;
                } else {
                    LOG_INFO(thread) << "thread " << t << " line " << i;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 8 threads with 200 statements give 1600 lines. Every tenth is an error, so 160 events and
    // 1440 breadcrumbs, and a lost or doubled record shows up as a wrong count.
    EXPECT_EQ(log.lines().size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(receiver.events().size(), static_cast<std::size_t>(kThreads * kEach / 10));
    EXPECT_EQ(receiver.breadcrumbs().size(), static_cast<std::size_t>(kThreads * kEach * 9 / 10));
}

}  // namespace
