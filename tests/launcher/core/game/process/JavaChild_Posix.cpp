/*
 * Runs a real Java program through Process with heavy output on both streams, and checks that no
 * line is lost or late.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "launcher/core/game/process/Process.h"
#include "tests/launcher/core/game/process/ChildRun.h"

namespace {

TEST(JavaChild, EveryLineOfBothStreamsArrivesBeforeTheExitCode) {
    ChildRun run;
    run.start(createProcess(
        uniqueTempFolder(), JAVA_RUNTIME,
        {"-jar", TEST_GAME_JAR, "--lines", "50", "--flood", "30000", "--exit", "42"}));
    ASSERT_TRUE(run.waitForClose());
    EXPECT_EQ(run.exitCode(), 42u);
    // Equal texts mean that nothing arrived after the close callback.
    EXPECT_EQ(run.outputAtClose(), run.output());

    auto seen = lines(run.output());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "[main/INFO]: Test game stopping with 42");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "[main/WARN]: warning 50"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "[main/INFO]: flood 30000 of 30000"), 1);
    // The exact total, 30062, catches lost, doubled or torn lines that the samples above would
    // miss.
    EXPECT_EQ(seen.size(), 1u + 50u + 10u + 30000u + 1u);
}

}  // namespace
