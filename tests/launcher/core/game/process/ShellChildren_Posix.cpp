/*
 * Runs shell scripts and the test child to check what the launcher sees of a POSIX child: the exit
 * code after a signal, the descriptors that reach it and the order of its output and errors. The
 * tests start the child through ChildRun and compare once it has closed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "launcher/core/game/process/Process.h"
#include "tests/launcher/core/game/process/ChildRun.h"

namespace {

std::shared_ptr<Process> shell(const std::string& script) {
    return createProcess(uniqueTempFolder(), vantor::filesystem::path::from_native("/bin/sh"),
                         {"-c", script});
}

TEST(ShellChildren, ADeathBySignalGivesOneHundredTwentyEightPlusTheSignal) {
    struct Case {
        std::string script;
        std::uint32_t exitCode;
    };
    // The shell replaces $$ with its own process id, so the script signals itself and the expected
    // codes are 143 and 137. The plain exits with 0 and 255 show that both ends of the normal
    // range pass through unchanged.
    const Case cases[] = {
        {"echo before; kill -TERM $$", 128 + 15},
        {"echo before; kill -KILL $$", 128 + 9},
        {"echo before; exit 0", 0},
        {"echo before; exit 255", 255},
    };
    for (const auto& c : cases) {
        ChildRun run;
        run.start(shell(c.script));
        ASSERT_TRUE(run.waitForClose()) << c.script;
        EXPECT_EQ(run.exitCode(), c.exitCode) << c.script;
        EXPECT_EQ(run.output(), "before\n") << c.script;
    }
}

TEST(ShellChildren, AbortOfTheTestChildIsNotAnExitCodeOfZero) {
    ChildRun run;
    run.start(createProcess(uniqueTempFolder(), testChildPath(), {"out:going", "abort"}));
    ASSERT_TRUE(run.waitForClose());
    EXPECT_EQ(run.exitCode(), 128u + SIGABRT);
    EXPECT_EQ(run.output(), "going\n");
}

TEST(ShellChildren, InheritOnlyTheStandardDescriptors) {
    // Another part of the launcher may have left a descriptor inheritable.
    int leaked = ::open("/dev/null", O_RDONLY);
    // Without O_CLOEXEC the descriptor would survive an exec. The check also stops the test when
    // open failed with -1 or returned a standard descriptor.
    ASSERT_GE(leaked, 3);
    ChildRun run;
    // The final exit 0 keeps a failed test of the last descriptor from becoming the exit code of
    // the script.
    run.start(shell("for fd in 0 1 2 " + std::to_string(leaked) +
                    "; do [ -e /proc/self/fd/$fd ] && echo has $fd; done; exit 0"));
    ASSERT_TRUE(run.waitForClose());
    ::close(leaked);
    EXPECT_EQ(run.output(), "has 0\nhas 1\nhas 2\n");
}

TEST(ShellChildren, ErrorsAndOutputShareThePipeInOrder) {
    ChildRun run;
    run.start(shell("echo one; echo two >&2; echo three; exit 4"));
    ASSERT_TRUE(run.waitForClose());
    EXPECT_EQ(run.output(), "one\ntwo\nthree\n");
    EXPECT_EQ(run.exitCode(), 4u);
}

}  // namespace
