/*
 * Runs a child program on Linux through posix_spawn, with one thread reading its output and
 * another waiting for its end. start spawns the child and launches both threads, which meet in the
 * shared ExitWatch under its mutex. The wait thread polls the child's pidfd, reaps it, lets the
 * read thread finish the output and then runs the close callback. The pipe and added variables
 * must be set up before start, the close callback after it. Destruction stops the wait thread
 * first and the read thread second.
 */
#include "launcher/core/game/process/Process_Posix.h"

#include <asio/post.hpp>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/process/PlatformProcess.h"
#include "launcher/core/game/process/SpawnSetup_Posix.h"

// What the wait thread shares with its process object. Kept apart so that the
// thread never touches the object after the close callback has run.
struct PosixProcess::ExitWatch {
    std::mutex mutex;
    // One condition variable serves waits for different conditions, so a change has to be
    // announced with notify_all.
    std::condition_variable changed;
    int pidfd = -1;
    // An eventfd that wakes the wait thread out of poll, which the condition variable cannot do.
    int stopEvent = -1;
    bool stopping = false;
    // True from the beginning, because without a pipe there is nothing to wait for; start clears
    // it when a pipe exists.
    bool outputDrained = true;
    bool exited = false;
    std::uint32_t exitCode = 0;
    CloseCallback callback;
    // Set with a new callback and cleared when the wait thread takes it, so each callback set runs
    // at most once.
    bool callbackPending = false;
    bool callbackRunning = false;
    // Lets setCloseCallback notice that it is called from inside the callback.
    std::thread::id waitThreadId;
    // Asks the read thread to give up on a pipe that some other holder keeps
    // open; empty once the object is being destroyed.
    std::function<void()> cancelRead;

    // Runs when the last holder lets go, be it the process object or a thread, so no descriptor is
    // closed while a thread still uses it.
    ~ExitWatch() {
        if (pidfd >= 0) {
            ::close(pidfd);
        }
        if (stopEvent >= 0) {
            ::close(stopEvent);
        }
    }
};

namespace {

// How long the exit report waits for the rest of the output once the child has
// ended; only a descendant that keeps the pipe open makes it run out.
constexpr auto kDrainLimit = std::chrono::seconds(5);

std::string errnoText(int code) {
    return std::strerror(code);
}

// A death by signal is reported as a shell does, so it is never mistaken for a
// clean exit.
std::uint32_t exitCodeOf(const siginfo_t& info) {
    // For a normal exit si_status is the exit code, otherwise the signal number: a child killed by
    // signal 9 is reported as 128 + 9 = 137.
    if (info.si_code == CLD_EXITED) {
        return static_cast<std::uint32_t>(info.si_status);
    }
    return 128u + static_cast<std::uint32_t>(info.si_status);
}

using vantor::process::SpawnSetup;

void watchExit(std::shared_ptr<PosixProcess::ExitWatch> watch);

}  // namespace

std::shared_ptr<Process> makePlatformProcess(vantor::filesystem::path workingDirectory,
                                             vantor::filesystem::path executable,
                                             std::vector<std::string> arguments) {
    return std::make_shared<PosixProcess>(std::move(workingDirectory), std::move(executable),
                                          std::move(arguments));
}

bool startDetached(const vantor::filesystem::path& workingDirectory,
                   const vantor::filesystem::path& executable, std::string& error) {
    SpawnSetup setup;
    int rc = setup.prepare(workingDirectory.native(), POSIX_SPAWN_SETSID);
    // Input reads from /dev/null and both outputs write to it; the first failure ends the loop and
    // skips the steps after it.
    for (int fd = 0; rc == 0 && fd < 3; ++fd) {
        rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                              fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    if (rc == 0) {
        rc = setup.closeTheRest();
    }
    pid_t pid = 0;
    if (rc == 0) {
        rc = setup.spawn(pid, executable.native(), {});
    }
    // The posix_spawn functions return their error number instead of setting errno, so the text is
    // made from rc.
    if (rc != 0) {
        error = errnoText(rc);
        return false;
    }
    // Nobody watches the child; this only keeps it from lingering as a zombie.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

PosixProcess::PosixProcess(vantor::filesystem::path workingDirectory,
                           vantor::filesystem::path executable, std::vector<std::string> arguments)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      workingDirectory_(std::move(workingDirectory)) {}

// The order matters: the wait thread can ask for a read to be cancelled, and the read handler uses
// the stream, so both are dealt with before the stream is closed. The stream owns the read end
// once it exists, hence only one of the two closes.
PosixProcess::~PosixProcess() {
    LOG_INFO(thread) << "Exiting process " << executable_;
    stopWatching();
    joinReadThread();
    if (stdoutWrite_ >= 0) {
        ::close(stdoutWrite_);
    }
    if (stdoutStream_) {
        std::error_code ignored;
        stdoutStream_->close(ignored);
    } else if (stdoutRead_ >= 0) {
        ::close(stdoutRead_);
    }
}

void PosixProcess::stopWatching() {
    if (!exitWatch_) {
        return;
    }
    bool exited = false;
    {
        std::lock_guard lock(exitWatch_->mutex);
        exitWatch_->stopping = true;
        // The function captures this. The wait thread calls it only under the same mutex, so after
        // this line it can no longer reach the object.
        exitWatch_->cancelRead = nullptr;
        exited = exitWatch_->exited;
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(exitWatch_->stopEvent, &one, sizeof one);
    }
    // The wait thread may sit in poll or on the condition variable; the eventfd write wakes the
    // first, this the second.
    exitWatch_->changed.notify_all();
    if (waitThread_.joinable()) {
        if (waitThread_.get_id() == std::this_thread::get_id()) {
            // Released from inside its own close callback: the thread only
            // touches the shared watch from here on.
            waitThread_.detach();
        } else {
            // Also waits for a close callback that is still running.
            waitThread_.join();
        }
    }
    if (!exited) {
        // The child outlives its handle; reap it whenever it ends.
        auto watch = exitWatch_;
        // The copy of the watch keeps the pidfd open until waitid returns. Should the wait thread
        // have reaped the child in the meantime, this call merely fails.
        std::thread([watch] {
            siginfo_t info{};
            ::waitid(P_PIDFD, static_cast<id_t>(watch->pidfd), &info, WEXITED);
        }).detach();
    }
}

void PosixProcess::joinReadThread() {
    if (!readThread_.joinable()) {
        return;
    }
    LOG_INFO(thread) << "Joining stdout thread";
    // The context has stopped by itself if the output was read to its end; otherwise run would
    // keep waiting for the pending read and the join would hang.
    if (!io_.stopped()) {
        LOG_WARNING(thread) << "The io_service is still running work so signal it to stop..";
        io_.stop();
    }
    readThread_.join();
    LOG_INFO(thread) << "Joined!";
}

bool PosixProcess::createStdoutPipe(std::string& error, OutputCallback callback) {
    if (stdoutRead_ >= 0 || pid_ != 0) {
        error = "The output pipe must be created once, before the process starts";
        return false;
    }
    int ends[2];
    // O_CLOEXEC keeps both ends out of other programs started meanwhile; a stray copy of the write
    // end would hold the pipe open after the child ended.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errnoText(errno);
        return false;
    }
    stdoutRead_ = ends[0];
    stdoutWrite_ = ends[1];
    stdoutStream_.emplace(io_, stdoutRead_);
    outputCallback_ = std::move(callback);
    error.clear();
    return true;
}

bool PosixProcess::addEnvironment(const std::string& name, const std::string& value) {
    // The first "=" separates name and value in an entry, so a name cannot contain one.
    if (pid_ != 0 || name.empty() || name.find('=') != std::string::npos) {
        return false;
    }
    addedEnvironment_.push_back(name + "=" + value);
    return true;
}

std::vector<std::string> PosixProcess::childEnvironment() const {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // The name keeps its "=", so that only whole names match: an added "PATH=/x" replaces
        // "PATH=/bin" but leaves "PATHS=1" alone.
        const std::string name = text.substr(0, text.find('=') + 1);
        const bool replaced =
            std::any_of(addedEnvironment_.begin(), addedEnvironment_.end(),
                        [&name](const std::string& added) { return added.rfind(name, 0) == 0; });
        if (!replaced) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), addedEnvironment_.begin(), addedEnvironment_.end());
    return environment;
}

bool PosixProcess::start(std::string& error) {
    LOG_INFO(thread) << "Starting process " << executable_;
    if (pid_ != 0) {
        error = "The process has already been started";
        return false;
    }
    SpawnSetup setup;
    int rc = setup.prepare(workingDirectory_.native(), 0);
    // With a pipe, output and error share its write end, and input comes from /dev/null so that a
    // reading child gets end of file.
    if (rc == 0 && stdoutWrite_ >= 0) {
        rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        if (rc == 0) {
            rc = posix_spawn_file_actions_adddup2(&setup.actions, stdoutWrite_, 1);
        }
        if (rc == 0) {
            rc = posix_spawn_file_actions_adddup2(&setup.actions, stdoutWrite_, 2);
        }
    }
    if (rc == 0) {
        // Spawn actions run in the order they were added, so whatever this adds takes effect after
        // the redirections above.
        rc = setup.closeTheRest();
    }
    auto watch = std::make_shared<ExitWatch>();
    // Created before the spawn, so that a failure here leaves no child behind.
    watch->stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (rc == 0 && watch->stopEvent < 0) {
        rc = errno;
    }
    pid_t pid = 0;
    if (rc == 0) {
        std::vector<std::string> environment;
        if (!addedEnvironment_.empty()) {
            environment = childEnvironment();
        }
        rc = setup.spawn(pid, executable_.native(), arguments_, false,
                         addedEnvironment_.empty() ? nullptr : &environment);
    }
    if (rc != 0) {
        error = errnoText(rc);
        return false;
    }
    // Nobody has reaped the child yet, so its id cannot have been reused even if it has already
    // ended.
    watch->pidfd = ::pidfd_open(pid, 0);
    if (watch->pidfd < 0) {
        // The text is taken before kill and waitpid can change errno. A child that cannot be
        // watched is ended and reaped, and pid_ stays 0.
        error = errnoText(errno);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    if (stdoutWrite_ >= 0) {
        // Only the child may hold the write end, so the pipe ends with it and the
        // output can be read to its end.
        ::close(stdoutWrite_);
        stdoutWrite_ = -1;
        // No thread runs yet, so this needs no lock.
        watch->outputDrained = false;
        watch->cancelRead = [this] {
            // Called on the wait thread, so the cancel is posted to the read thread, the one that
            // works with the stream. The cancelled read then ends with an error and marks the
            // output as drained.
            asio::post(io_, [this] {
                std::error_code ignored;
                stdoutStream_->cancel(ignored);
            });
        };
    }
    // Must be set before the threads start, because the read handler locks its mutex.
    exitWatch_ = watch;
    if (stdoutStream_) {
        // The first read has to be queued before run starts, as run returns at once when there is
        // no work.
        readNext();
    }
    readThread_ = std::thread([this] { io_.run(); });
    LOG_INFO(thread) << "Read thread is " << readThread_.get_id();
    waitThread_ = std::thread(watchExit, watch);
    error.clear();
    return true;
}

// Each finished read starts the next, so only one read uses the buffer at a time and a slow output
// callback delays the reading.
void PosixProcess::readNext() {
    stdoutStream_->async_read_some(
        asio::buffer(readBuffer_), [this](const std::error_code& failure, std::size_t count) {
            if (!failure) {
                if (count > 0 && outputCallback_) {
                    outputCallback_(std::string(readBuffer_.data(), count));
                }
                readNext();
                return;
            }
            {
                // End of file, a cancelled read and other errors all end the chain here and count
                // as drained.
                std::lock_guard lock(exitWatch_->mutex);
                exitWatch_->outputDrained = true;
            }
            exitWatch_->changed.notify_all();
        });
}

std::uint64_t PosixProcess::processId() const {
    return static_cast<std::uint64_t>(pid_);
}

bool PosixProcess::setCloseCallback(CloseCallback callback, std::string& error) {
    if (!exitWatch_) {
        error = "The process has not been started";
        return false;
    }
    {
        std::unique_lock lock(exitWatch_->mutex);
        // Waiting inside the callback would be waiting for itself, so the wait thread skips this.
        if (exitWatch_->waitThreadId != std::this_thread::get_id()) {
            exitWatch_->changed.wait(lock, [&] { return !exitWatch_->callbackRunning; });
        }
        exitWatch_->callback = std::move(callback);
        // An empty callback is never pending, so the wait thread does not try to call it.
        exitWatch_->callbackPending = static_cast<bool>(exitWatch_->callback);
    }
    // After the exit the wait thread sleeps until a callback is set; this is how one that arrives
    // late still runs.
    exitWatch_->changed.notify_all();
    error.clear();
    return true;
}

vantor::filesystem::path PosixProcess::executable() const {
    return executable_;
}

vantor::filesystem::path PosixProcess::directory() const {
    return workingDirectory_;
}

namespace {

void watchExit(std::shared_ptr<PosixProcess::ExitWatch> watch) {
    {
        std::lock_guard lock(watch->mutex);
        watch->waitThreadId = std::this_thread::get_id();
    }
    pollfd waits[2] = {{watch->pidfd, POLLIN, 0}, {watch->stopEvent, POLLIN, 0}};
    while (::poll(waits, 2, -1) < 0 && errno == EINTR) {
    }
    // A stop request wins even if the child has ended too; stopWatching then sees it as not exited
    // and arranges the reaping.
    if (waits[1].revents != 0 || waits[0].revents == 0) {
        return;
    }
    siginfo_t info{};
    // When this fails, info keeps its zeros and exitCodeOf gives 128, not a clean 0.
    if (::waitid(P_PIDFD, static_cast<id_t>(watch->pidfd), &info, WEXITED) != 0) {
        LOG_BREADCRUMB(Error, thread)
            << "Couldn't read the exit of the process: " << errnoText(errno);
    }
    std::unique_lock lock(watch->mutex);
    watch->exited = true;
    watch->exitCode = exitCodeOf(info);
    LOG_INFO(thread) << "Finish any outstanding read/writes to the stdout stream";
    auto drainedOrStopping = [&] { return watch->stopping || watch->outputDrained; };
    if (!watch->changed.wait_for(lock, kDrainLimit, drainedOrStopping)) {
        LOG_WARNING(thread) << "The output pipe is still open after the process ended";
        if (watch->cancelRead) {
            // Called with the mutex held, which works because it only posts and takes no lock.
            watch->cancelRead();
        }
        // No time limit is needed now: the cancelled read sets outputDrained, or destruction sets
        // stopping.
        watch->changed.wait(lock, drainedOrStopping);
    }
    while (true) {
        watch->changed.wait(lock, [&] { return watch->stopping || watch->callbackPending; });
        // Tested before the callback is taken, so none begins once stopping is set.
        if (watch->stopping) {
            return;
        }
        watch->callbackPending = false;
        watch->callbackRunning = true;
        // A copy, because the callback may replace itself or release the process while it runs.
        auto callback = watch->callback;
        auto exitCode = watch->exitCode;
        // The callback runs unlocked, since setCloseCallback and stopWatching, which it may reach,
        // take this mutex.
        lock.unlock();
        callback(exitCode);
        lock.lock();
        watch->callbackRunning = false;
        // Wakes a setCloseCallback that is waiting for this callback to return.
        watch->changed.notify_all();
    }
}

}  // namespace
