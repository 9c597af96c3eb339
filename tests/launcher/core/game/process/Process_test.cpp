/*
 * Runs a helper program through Process and checks what comes back: its output, its exit code, its
 * process id and the calls of the close callback. The usual test gives the helper a list of step
 * strings, starts it through ChildRun, waits for the close and only then reads what was collected.
 * Tests that leave a child sleeping end it with killChild, because its sleep of 60000 would
 * otherwise outlast the test.
 */
#include "launcher/core/game/process/Process.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/launcher/core/game/process/ChildRun.h"

namespace {

std::shared_ptr<Process> child(std::vector<std::string> steps,
                               vantor::filesystem::path folder = {}) {
    // An empty path counts as not given, so a test names a folder only when it checks it later.
    if (folder.empty()) {
        folder = uniqueTempFolder();
    }
    return createProcess(folder, testChildPath(), std::move(steps));
}

TEST(Process, ReportsBothStreamsEveryFloodedLineAndTheExitCodeOnce) {
    ChildRun run;
    run.start(child({"out:first", "err:to error", "flood:20000", "out:last words", "exit:3"}));
    ASSERT_TRUE(run.waitForClose());

    auto seen = lines(run.output());
    // One line from the first out, one from err, 20000 from flood and one from the last out make
    // 20003. This has to stop the test on failure because the fixed indexes below rely on the
    // size.
    ASSERT_EQ(seen.size(), 20003u);
    EXPECT_EQ(seen.front(), "first");
    EXPECT_EQ(seen[1], "to error");
    EXPECT_EQ(seen[2], "flood line 1 of 20000");
    // Flood line n sits at index n + 1, behind the two lines printed before the flood.
    EXPECT_EQ(seen[20001], "flood line 20000 of 20000");
    EXPECT_EQ(seen.back(), "last words");
    // The exit is reported only after the output has been read to its end.
    EXPECT_EQ(run.outputAtClose(), run.output());
    EXPECT_EQ(run.exitCode(), 3u);
    EXPECT_EQ(run.closeCalls(), 1);
}

TEST(Process, ProcessIdIsZeroUntilStarted) {
    auto process = child({"exit:0"});
    EXPECT_EQ(process->processId(), 0u);
    ChildRun run;
    // The run shares the process with the local pointer, which is how the id can be read both
    // before and after the start.
    run.start(process);
    EXPECT_NE(process->processId(), 0u);
    ASSERT_TRUE(run.waitForClose());
}

TEST(Process, RunsWithoutPipeAndStillReportsTheExit) {
    ChildRun run;
    // With false no output is collected, so the exit has to be noticed without a pipe that comes
    // to its end.
    run.start(child({"exit:5"}), false);
    ASSERT_TRUE(run.waitForClose());
    EXPECT_EQ(run.exitCode(), 5u);
    EXPECT_EQ(run.output(), "");
}

TEST(Process, ARegisteredCallbackAfterTheEndRunsAtOnce) {
    ChildRun run;
    run.start(child({"exit:7"}));
    ASSERT_TRUE(run.waitForClose());

    std::mutex mutex;
    std::condition_variable called;
    std::optional<std::uint32_t> late;
    std::string error;
    ASSERT_TRUE(run.process->setCloseCallback(
        [&](std::uint32_t code) {
            std::lock_guard lock(mutex);
            late = code;
            called.notify_all();
        },
        error));
    // The lock is taken only after the registration. If the callback ran inside setCloseCallback,
    // holding the mutex there would block it for good. The predicate also covers a call that came
    // before the wait began.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(30), [&] { return late.has_value(); }));
    EXPECT_EQ(late, 7u);
    // The late callback gets the exit code for itself; the one registered by the run is not called
    // a second time.
    EXPECT_EQ(run.closeCalls(), 1);
}

TEST(Process, StartsInTheWorkingDirectoryWithArgumentsIntact) {
    auto folder = uniqueTempFolder();
    // An empty argument is left out of a Windows command line on purpose, so it
    // cannot travel there; the quoting table covers it.
    const std::vector<std::string> tricky = {"a b", "say \"hi\"", "dir with blank\\", "x\\\\\"y",
                                             "plain"};
    // The helper prints what follows "args", so that step has to come last. The texts cover a
    // blank, inner quotes, a backslash at the very end and two backslashes right before a quote.
    std::vector<std::string> steps = {"cwd", "args"};
    steps.insert(steps.end(), tricky.begin(), tricky.end());
    ChildRun run;
    run.start(child(steps, folder));
    ASSERT_TRUE(run.waitForClose());

    auto seen = lines(run.output());
    // One line for the folder and one for each argument. The brackets make a blank lost or added
    // at either edge visible.
    ASSERT_EQ(seen.size(), 1 + tricky.size());
    EXPECT_EQ(seen[0], folder.native());
    for (std::size_t i = 0; i < tricky.size(); ++i) {
        EXPECT_EQ(seen[i + 1], "[" + tricky[i] + "]");
    }
}

TEST(Process, StartOfAMissingProgramFailsWithTheSystemsMessage) {
    auto folder = uniqueTempFolder();
    auto process = createProcess(folder, folder / "no-such-program", {});
    std::string error;
    ASSERT_TRUE(process->createStdoutPipe(error, [](const std::string&) {}));
    EXPECT_FALSE(process->start(error));
    EXPECT_FALSE(error.empty());
    // A failed start leaves the process as if it had never been started: the id stays zero and a
    // close callback is refused.
    EXPECT_EQ(process->processId(), 0u);
    EXPECT_FALSE(process->setCloseCallback([](std::uint32_t) {}, error));
}

TEST(Process, StandaloneStartReportsWhetherTheProgramStarted) {
    auto folder = uniqueTempFolder();
    EXPECT_TRUE(Process::startStandalone(folder, testChildPath()));
    EXPECT_FALSE(Process::startStandalone(folder, folder / "no-such-program"));
}

TEST(Process, ReleasingARunningChildDoesNotWaitForIt) {
    ChildRun run;
    run.start(child({"sleep:60000"}));
    // The id has to be read now, since the object is gone after the reset and killChild still
    // needs it.
    auto id = run.process->processId();
    auto before = std::chrono::steady_clock::now();
    run.process.reset();
    // The child sleeps for a minute, so a release that waited for it would miss this limit by far.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    EXPECT_EQ(run.closeCalls(), 0);
    killChild(id);
}

TEST(Process, ASecondChildDoesNotHoldTheFirstChildsPipe) {
    ChildRun first;
    ChildRun second;
    first.preparePipe(child({"out:first", "exit:0"}));
    second.preparePipe(child({"sleep:60000"}));
    // The second child starts while the first pipe's write end is still open
    // in the launcher; had it inherited it, the first pipe would stay open.
    second.launch();
    first.launch();
    // Well below the limit after which a held pipe is given up on.
    EXPECT_TRUE(first.waitForClose(std::chrono::seconds(4)));
    // Comparing five characters leaves the line ending out of the check.
    EXPECT_EQ(first.output().substr(0, 5), "first");
    EXPECT_EQ(first.exitCode(), 0u);
    killChild(second.process->processId());
    ASSERT_TRUE(second.waitForClose());
    // This child never reaches an end of its own, so its code is the one that a kill gives on this
    // platform.
    EXPECT_EQ(second.exitCode(), killedExitCode());
}

}  // namespace
