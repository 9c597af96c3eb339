/*
 * Writes lines to a log before, between and after sinks are attached, and checks where they end
 * up. Without a sink, a LogSystem keeps lines in a bounded buffer; the first real sink receives
 * them, or takeStartupBuffer moves them out for another log's writeAll. The LogDestinations tests
 * work on the log shared by the whole process, so the adopting test puts the earlier log back and
 * the teardown test runs in a child process.
 */
#include "common/src/utils/logging/LogSystem.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The sink holds a pointer to this Collector, which must stay in place and alive while a log may
// write to it. Lines are copied because a string_view does not own its characters.
struct Collector {
    std::vector<std::string> lines;
    logging::LogSink sink() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

TEST(LogSystem, StartupBufferReplaysInOrderToTheFirstSinkOnly) {
    logging::LogSystem log;
    log.write("one");
    log.write("two");
    log.write("three");
    Collector first;
    log.setSink(first.sink());
    log.write("four");
    EXPECT_THAT(first.lines, ElementsAre("one", "two", "three", "four"));
    Collector second;
    log.setSink(second.sink());
    log.write("five");
    EXPECT_THAT(second.lines, ElementsAre("five"));
}

TEST(LogSystem, FullStartupBufferDropsOldestAndSaysHowMany) {
    logging::LogSystem log(3);
    for (const char* line : {"1", "2", "3", "4", "5"}) {
        log.write(line);
    }
    Collector sink;
    log.setSink(sink.sink());
    // Capacity 3 and five lines lose "1" and "2", so the sink gets one notice and then the three
    // kept lines, 4 in all.
    ASSERT_EQ(sink.lines.size(), 4u);
    EXPECT_THAT(sink.lines[0], HasSubstr("[Warning: "));
    EXPECT_THAT(sink.lines[0], HasSubstr("the first 2 lines were dropped"));
    EXPECT_THAT(std::vector(sink.lines.begin() + 1, sink.lines.end()), ElementsAre("3", "4", "5"));
}

TEST(LogSystem, BufferHandedToAnotherLogSaysHowManyWereDropped) {
    logging::LogSystem own(2);
    for (const char* line : {"1", "2", "3", "4"}) {
        own.write(line);
    }
    logging::LogSystem adopted;
    Collector sink;
    adopted.setSink(sink.sink());
    // The sink is already attached, so nothing waits in a second buffer: 4 written less 2 kept
    // gives 2 dropped, and 1 notice plus 2 lines makes 3.
    adopted.writeAll(own.takeStartupBuffer());
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_THAT(sink.lines[0],
                HasSubstr("the first 2 lines were dropped, replaying the remaining 2"));
    EXPECT_THAT(std::vector(sink.lines.begin() + 1, sink.lines.end()), ElementsAre("3", "4"));
    EXPECT_TRUE(own.takeStartupBuffer().empty()) << "the count goes with the lines";
}

TEST(LogSystem, EmptySinkDropsLinesButKeepsTheBufferForARealOne) {
    logging::LogSystem log;
    log.write("early");
    // Before any real sink has been set, a null one leaves buffering on, so both lines reach the
    // sink set next.
    log.setSink(nullptr);
    log.write("still buffered");
    Collector sink;
    log.setSink(sink.sink());
    // Now the buffer has been handed over, so a null sink discards lines and the next setSink has
    // nothing to replay.
    log.setSink(nullptr);
    log.write("dropped");
    log.setSink(sink.sink());
    EXPECT_THAT(sink.lines, ElementsAre("early", "still buffered"));
}

TEST(LogDestinations, EmptyLogHandleIsRefusedAndTheOwnLogKept) {
    auto own = logging::currentLogSystem();
    ASSERT_TRUE(own);
    CapturedLines captured;
    logging::LogHandle empty;
    EXPECT_FALSE(logging::adoptLogHandle(&empty));
    EXPECT_FALSE(logging::adoptLogHandle(nullptr));
    EXPECT_EQ(logging::currentLogSystem(), own);
    LOG_INFO(startup) << "after refusal";
    auto lines = captured.lines();
    // The two refused calls log a line each, which puts the LOG_INFO text at index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], HasSubstr("SetLogger was given no log"));
    EXPECT_THAT(lines[2], HasSubstr("after refusal"));
}

TEST(LogDestinations, AdoptedLogReceivesTheLinesAndTheOwnBuffer) {
    auto own = logging::currentLogSystem();
    auto bootstrap = std::make_shared<logging::LogSystem>();
    Collector bootstrapLines;
    bootstrap->setSink(bootstrapLines.sink());
    // Must be read before the adoption, which makes it true. If an earlier test left a sink on the
    // shared log, the next line goes there and is not handed over.
    const bool coreHadNoSink = !logging::isLoggerInstalled();
    own->write("buffered in the core");
    logging::LogHandle handle{bootstrap};
    ASSERT_TRUE(logging::adoptLogHandle(&handle));
    EXPECT_TRUE(logging::isLoggerInstalled());
    LOG_INFO(startup) << "through the bootstrap";
    EXPECT_EQ(logging::currentLogSystem(), bootstrap);
    ASSERT_FALSE(bootstrapLines.lines.empty());
    EXPECT_THAT(bootstrapLines.lines.back(), HasSubstr(")] through the bootstrap"));
    if (coreHadNoSink) {
        EXPECT_EQ(bootstrapLines.lines.front(), "buffered in the core");
    }
    // Give the other tests of this process their own log back.
    logging::LogHandle ownHandle{own};
    logging::adoptLogHandle(&ownHandle);
}

TEST(LogDestinations, LinesAfterTheExitTeardownAreDropped) {
    // The block runs in a child process, so the teardown cannot silence the log of other tests.
    // Leaving through _Exit runs no static destructors, so shutdownLogging alone accounts for the
    // missing line.
    EXPECT_EXIT(
        {
            logging::setupCustomLog([](std::string_view line) {
                // A string_view need not end in a zero, so the length is passed as the precision,
                // which printf takes as an int.
                std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            });
            LOG_INFO(shutdown) << "before teardown";
            logging::shutdownLogging();
            LOG_INFO(shutdown) << "after teardown";
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(HasSubstr("before teardown"),
                         ::testing::Not(HasSubstr("after teardown"))));
}

}  // namespace
