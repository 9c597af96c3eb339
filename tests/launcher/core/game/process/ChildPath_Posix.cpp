#include "tests/launcher/core/game/process/ChildRun.h"

std::string testChildPath() {
    return PROCESS_TEST_CHILD;
}

#include <csignal>

void killChild(std::uint64_t processId) {
    ::kill(static_cast<pid_t>(processId), SIGKILL);
}

std::uint32_t killedExitCode() {
    return 128 + SIGKILL;
}
