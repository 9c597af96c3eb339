#include "launcher/core/io/DesktopOpener.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/process/SpawnSetup_Posix.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace SystemUtils {

namespace {

// How long the opener may take to refuse a path before it counts as having
// taken it: some openers stay until the program they started ends.
constexpr int kRefusalWindowMs = 1000;

// The opener's exit code when it ended within the window, -1 while it runs.
int exitWithin(pid_t pid, int windowMs) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return -1;
    }
    pollfd entry{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, windowMs);
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready <= 0) {
        return -1;
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid) {
        return 128;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool startDesktopOpener(const vantor::filesystem::path& target, OpenTarget) {
    // xdg-open shows a folder and opens a file alike. The path is the one
    // argument after the program name: nothing in it is ever read by a shell.
    std::string program = "xdg-open";
    std::string argument = target.native();
    // No input, nothing inherited, and a session of its own so that the
    // program it starts outlives the launcher.
    vantor::process::SpawnSetup setup;
    pid_t pid = 0;
    int rc = setup.prepare({}, POSIX_SPAWN_SETSID);
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (rc == 0) {
        rc = setup.closeTheRest();
    }
    if (rc == 0) {
        rc = setup.spawn(pid, program, {argument}, /*searchPath=*/true);
    }
    if (rc != 0) {
        LOG_BREADCRUMB(Error, file) << "Couldn't start xdg-open: " << std::strerror(rc);
        return false;
    }
    const int exitCode = exitWithin(pid, kRefusalWindowMs);
    if (exitCode < 0) {
        // Nobody waits for the opener; this only keeps it from lingering as a zombie.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    if (exitCode != 0) {
        LOG_BREADCRUMB(Error, file)
            << "xdg-open refused " << target << " with exit code " << exitCode;
        return false;
    }
    return true;
}

}  // namespace SystemUtils
