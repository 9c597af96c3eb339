/*
 * POSIX versions of the helpers that locate the test child and kill it.
 */
#include "tests/launcher/core/game/process/ChildRun.h"

vantor::filesystem::path testChildPath() {
    return vantor::filesystem::path::from_native(PROCESS_TEST_CHILD);
}

#include <csignal>

void killChild(std::uint64_t processId) {
    ::kill(static_cast<pid_t>(processId), SIGKILL);
}

std::uint32_t killedExitCode() {
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    return 128 + SIGKILL;
}
