#include "tests/launcher/core/game/process/ChildRun.h"

vantor::filesystem::path testChildPath() {
    // The build runs on Linux; Wine sees its root as drive Z.
    return vantor::filesystem::path::from_native("Z:" PROCESS_TEST_CHILD);
}

#include <windows.h>

void killChild(std::uint64_t processId) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(processId));
    if (process != nullptr) {
        TerminateProcess(process, 9);
        CloseHandle(process);
    }
}

std::uint32_t killedExitCode() {
    return 9;
}
