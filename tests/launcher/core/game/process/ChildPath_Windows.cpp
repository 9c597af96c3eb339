#include "tests/launcher/core/game/process/ChildRun.h"

std::string testChildPath() {
    // The build runs on Linux; Wine sees its root as drive Z.
    std::string path = "Z:" PROCESS_TEST_CHILD;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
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
