/*
 * Starts a program with CreateProcessW from one quoted command line and, on request, judges it by
 * its first second. The text is built in UTF-8, which the log lines use, and converted to UTF-16
 * for the call.
 */
#include "common/src/utils/launchplatform/ProcessStart.h"

#include <windows.h>

#include "common/src/utils/launchplatform/CommandLine.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap {
namespace {

std::string systemMessage(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

}  // namespace

bool startProcess(const vantor::filesystem::path& program,
                  const std::vector<std::string>& arguments,
                  const vantor::filesystem::path& workingFolder, bool checkOneSecond) {
    std::vector<std::string> all;
    all.push_back(program.windows_string());
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Windows passes a single string, so the quoting must let the started program split it back
    // into the same arguments.
    const std::string line = windowsCommandLine(all);
    // Not const, because CreateProcessW may write into the command line buffer.
    std::u16string wideLine = platform::utf8ToUtf16(line);
    std::u16string folder = platform::utf8ToUtf16(workingFolder.windows_string());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handle is inherited: the single-instance lock must not outlive this
    // process in the started one.
    const BOOL created =
        CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(wideLine.data()), nullptr, nullptr,
                       FALSE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : reinterpret_cast<const wchar_t*>(folder.c_str()),
                       &startup, &process);
    if (!created) {
        LOG_ERROR(startup) << "Failed to start application " << line
                           << ". Error: " << systemMessage(GetLastError());
        return false;
    }
    // The thread handle is not needed. Closing it does not affect the running program, but keeping
    // it would leak it.
    CloseHandle(process.hThread);
    LOG_INFO(startup) << "Started application " << line;
    bool result = true;
    if (checkOneSecond) {
        // Returns as soon as the program ends, so the full second is spent only on one that keeps
        // running.
        if (WaitForSingleObject(process.hProcess, 1000) == WAIT_TIMEOUT) {
            LOG_INFO(startup) << "Application still running, assuming all's fine.";
        } else {
            DWORD exitCode = 0;
            if (GetExitCodeProcess(process.hProcess, &exitCode)) {
                LOG_INFO(startup) << "Application quit with exit code " << exitCode;
                // As on Linux, a quick end with 0 counts as a success, for instance when a program
                // hands its work to another process.
                result = exitCode == 0;
            } else {
                LOG_WARNING(startup) << "Could not get exit code of application";
                result = false;
            }
        }
    }
    // Must come after the wait and the exit code query, which both use this handle.
    CloseHandle(process.hProcess);
    return result;
}

}  // namespace bootstrap
