/*
 * Checks the names that Windows output pipes get, and that a process accepts only one pipe. A name
 * consists of a fixed prefix, the launcher's process id and a counter. The children are never
 * started, since creating the pipe is enough to fix the name.
 */
#include <gtest/gtest.h>

#include "launcher/core/game/process/Process_Windows.h"
#include "tests/launcher/core/game/process/ChildRun.h"

namespace {

// The counter is the text after the last underscore; the prefix has underscores of its own, so
// searching from the front would fail.
unsigned counterOf(const std::string& pipeName) {
    return static_cast<unsigned>(std::stoul(pipeName.substr(pipeName.rfind('_') + 1)));
}

TEST(WindowsPipeNames, CarryTheLauncherIdAndConsecutiveCounterValues) {
    auto folder = uniqueTempFolder();
    // pipeName belongs to WindowsProcess, so the pointer from createProcess is cast down.
    auto first = std::static_pointer_cast<WindowsProcess>(
        createProcess(folder, testChildPath(), {"exit:0"}));
    auto second = std::static_pointer_cast<WindowsProcess>(
        createProcess(folder, testChildPath(), {"exit:0"}));
    std::string error;
    ASSERT_TRUE(first->createStdoutPipe(error, [](const std::string&) {})) << error;
    // Created right after the first: another pipe in between would take a counter value and break
    // the difference of one.
    ASSERT_TRUE(second->createStdoutPipe(error, [](const std::string&) {})) << error;

    std::string prefix =
        "\\\\.\\pipe\\tarvelund_launcher_" + std::to_string(GetCurrentProcessId()) + "_";
    EXPECT_EQ(first->pipeName().substr(0, prefix.size()), prefix);
    EXPECT_EQ(counterOf(second->pipeName()), counterOf(first->pipeName()) + 1);
    EXPECT_EQ(WindowsProcess::stdoutPipeName(42, 7), "\\\\.\\pipe\\tarvelund_launcher_42_7");
}

TEST(WindowsPipeNames, ASecondPipeCannotBeCreatedOnTheSameProcess) {
    auto process = createProcess(uniqueTempFolder(), testChildPath(), {"exit:0"});
    std::string error;
    ASSERT_TRUE(process->createStdoutPipe(error, [](const std::string&) {}));
    EXPECT_FALSE(process->createStdoutPipe(error, [](const std::string&) {}));
    EXPECT_FALSE(error.empty());
}

}  // namespace
