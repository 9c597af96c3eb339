/*
 * Starts a program with posix_spawn in a session of its own and, on request, watches it for one
 * second. startProcess builds the argument vector, spawns the child and logs the result; waitUpTo
 * then turns the child's state into one of three outcomes. Only the outcome Exited fills in the
 * exit code.
 */
#include "common/src/utils/launchplatform/ProcessStart.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/src/utils/launchplatform/CommandLine.h"
#include "common/src/utils/logging/Log.h"

extern char** environ;

namespace bootstrap {
namespace {

// Waits up to the time-out for the child to end; nullopt while it runs.
// A process descriptor makes the wait an event rather than a polling loop.
enum class WaitOutcome { StillRunning, Exited, Unknown };

WaitOutcome waitUpTo(pid_t pid, int timeoutMs, int& exitCode) {
    // Called through syscall with the raw number, so no C library wrapper is needed. A negative
    // result, as on a kernel without this call, leads to the single waitpid look below.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        // A process descriptor becomes readable when the process ends, so poll returns early for a
        // short-lived child.
        pollfd entry{pidfd, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready == 0) {
            return WaitOutcome::StillRunning;
        }
    }
    int status = 0;
    pid_t done;
    do {
        // Once poll has reported the end, a blocking waitpid returns at once and collects the
        // child. Without a descriptor, WNOHANG keeps the call from blocking, and 0 then means the
        // child still runs.
        done = ::waitpid(pid, &status, pidfd >= 0 ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) {
        return WaitOutcome::StillRunning;
    }
    if (done != pid) {
        return WaitOutcome::Unknown;
    }
    if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else {
        // Follows the shell's convention: a child killed by signal 9 gives 137. The value is never
        // 0, so startProcess counts it as a failure.
        exitCode = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return WaitOutcome::Exited;
}

}  // namespace

bool startProcess(const vantor::filesystem::path& program,
                  const std::vector<std::string>& arguments,
                  const vantor::filesystem::path& workingFolder, bool checkOneSecond) {
    std::vector<std::string> all;
    all.reserve(arguments.size() + 1);
    all.push_back(program.native());
    all.insert(all.end(), arguments.begin(), arguments.end());
    const std::string shown = joinCommandLine(all);

    // These pointers lead into the strings of `all`, which must not be changed or destroyed before
    // the spawn.
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    // The null pointer marks the end of the vector for posix_spawn.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string folder = workingFolder.native();
    // The folder change happens in the child before the program is run, so the bootstrap's own
    // working folder stays as it is.
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the started program outlives the bootstrap and
    // must not receive the terminal's signals meant for it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno, so the message below
    // is made from `failed`.
    const int failed =
        ::posix_spawn(&pid, all.front().c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        LOG_ERROR(startup) << "Failed to start application " << shown
                           << ". Error: " << std::generic_category().message(failed);
        return false;
    }
    LOG_INFO(startup) << "Started application " << shown;
    if (!checkOneSecond) {
        return true;
    }
    int exitCode = 0;
    switch (waitUpTo(pid, 1000, exitCode)) {
        case WaitOutcome::StillRunning:
            LOG_INFO(startup) << "Application still running, assuming all's fine.";
            return true;
        case WaitOutcome::Exited:
            LOG_INFO(startup) << "Application quit with exit code " << exitCode;
            return exitCode == 0;
        case WaitOutcome::Unknown:
            break;
    }
    LOG_WARNING(startup) << "Could not get exit code of application";
    return false;
}

}  // namespace bootstrap
