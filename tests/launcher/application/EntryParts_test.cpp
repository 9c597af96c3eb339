// The entry's parts in this process: the core options, the reopen listener
// and its handler without a UI.

#include "launcher/application/entry/CoreOptions.h"
#include "launcher/application/entry/LauncherMain.h"
#include "launcher/application/reopen/ReopenWait.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cxxopts.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The work directory starts with a value, as if passed as an argument, so that a test can see
// whether an option replaced it or left it alone.
struct Texts {
    std::string workDir = "arg-work", lockDir, config;
};

TEST(CoreOptionsTest, PresentOptionsReplaceTheArgumentsAndOthersAreIgnored) {
    struct Case {
        std::vector<std::string> arguments;
        std::string workDir, lockDir, config;
    };
    // Rows give the arguments and the three texts expected after them. A repeated --workDir takes
    // the last value, and in the last row the known options are still found between unknown ones
    // and a stray word.
    const Case cases[] = {
        {{}, "arg-work", "", ""},
        {{"--workDir", "/a"}, "/a", "", ""},
        {{"-w", "/b"}, "/b", "", ""},
        {{"--workDir=/c"}, "/c", "", ""},
        {{"--workDir", "/a", "--workDir", "/z"}, "/z", "", ""},
        {{"--type=renderer", "--launcherui", "--lockDir", "/l", "-c", "cfg", "stray"},
         "arg-work",
         "/l",
         "cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "none" : c.arguments.front());
        // Fresh for every case, since the parser writes into these strings and an earlier value
        // would otherwise stay.
        Texts t;
        EXPECT_TRUE(
            launcher_entry::parseLauncherOptions(c.arguments, t.workDir, t.lockDir, t.config));
        EXPECT_EQ(t.workDir, c.workDir);
        EXPECT_EQ(t.lockDir, c.lockDir);
        EXPECT_EQ(t.config, c.config);
    }
}

TEST(CoreOptionsTest, HelpStopsAndAMissingValueThrows) {
    for (const char* help : {"--help", "-h"}) {
        Texts t;
        // The help goes to standard output, so each capture has to be fetched again before the
        // next round starts one.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(launcher_entry::parseLauncherOptions({"--launcherui", help}, t.workDir,
                                                          t.lockDir, t.config));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("The Tarvelund Launcher"), std::string::npos);
        EXPECT_NE(printed.find("Restrict launcher to directory"), std::string::npos);
    }
    Texts t;
    EXPECT_THROW(
        launcher_entry::parseLauncherOptions({"--workDir"}, t.workDir, t.lockDir, t.config),
        cxxopts::exceptions::exception);
}

// Points XDG_RUNTIME_DIR at a private folder, so the listeners never meet the channel of a
// launcher really running. The variable belongs to the whole process and is put back afterwards.
class ReopenWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = fs::temp_directory_path() / ("reopen-" + std::to_string(::getpid()));
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Keeps an unset variable apart from an empty one, so that TearDown can unset it again.
        saved = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    void TearDown() override {
        if (saved) {
            ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(runtime);
    }

    // Connects and closes without writing a byte. The result tells only whether something was
    // listening, which the tests also use to show that nothing is.
    static bool signal(const fs::path& channel) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, channel.c_str(), sizeof(address.sun_path) - 1);
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);  // the end of the stream counts as a signal too
        return connected;
    }

    fs::path runtime;
    std::optional<std::string> saved;
};

TEST_F(ReopenWaitTest, EachLauncherTypeListensOnItsChannel) {
    struct Case {
        std::int32_t type;
        const char* channel;
    };
    // Types 0 and 2 share a channel, so each round has to stop its listener before the next one
    // can start.
    for (const Case& c :
         {Case{0, "TarvelundLauncherReopen"}, Case{1, "TarvelundQuellmarLauncherReopen"},
          Case{2, "TarvelundLauncherReopen"}}) {
        SCOPED_TRACE(c.type);
        std::mutex mutex;
        std::condition_variable changed;
        int signals = 0;
        reopen::ReopenWait wait;
        // The handler does not run on the test's thread, hence the lock around the counter.
        ASSERT_TRUE(wait.start(c.type, [&] {
            std::lock_guard guard(mutex);
            ++signals;
            changed.notify_all();
        }));
        ASSERT_TRUE(signal(runtime / c.channel));
        std::unique_lock lock(mutex);
        // The predicate also covers a signal that arrived before the wait began; the 30 seconds
        // only bound a failing run.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return signals == 1; }));
        // Released before stop, which waits for a running handler: a handler still wanting this
        // lock would block both.
        lock.unlock();
        wait.stop();
        EXPECT_FALSE(fs::exists(runtime / c.channel));
        EXPECT_FALSE(signal(runtime / c.channel));
    }
}

TEST_F(ReopenWaitTest, FailuresAreLoggedAndLeaveNoListener) {
    // Must exist before the failing starts, whose messages it collects.
    CapturedLines lines;
    reopen::ReopenWait unknown;
    EXPECT_FALSE(unknown.start(7, [] {}));
    // Something that is not a socket under the channel's name stays untouched.
    std::ofstream(runtime / "TarvelundLauncherReopen") << "mine";
    reopen::ReopenWait blocked;
    EXPECT_FALSE(blocked.start(0, [] {}));
    std::string kept;
    std::ifstream(runtime / "TarvelundLauncherReopen") >> kept;
    EXPECT_EQ(kept, "mine");
    const auto logged = lines.lines();
    auto has = [&](const std::string& text) {
        return std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(has("No such application type"));
    EXPECT_TRUE(has("Failed to register wait for semaphore for application Tarvelund Launcher"));
    EXPECT_EQ(reopen::applicationDisplayName(1), "Tarvelund Quellmar Launcher");
    EXPECT_EQ(reopen::applicationDisplayName(9), "Unknown app");
}

// Holds a handler halfway, calls stop meanwhile and checks that the handler had finished by the
// time stop returned.
TEST_F(ReopenWaitTest, StopWaitsForARunningHandler) {
    std::atomic<bool> done{false};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    reopen::ReopenWait wait;
    ASSERT_TRUE(wait.start(1, [&] {
        // A promise can be set only once, so the test sends a single signal.
        entered.set_value();
        released.wait();
        done = true;
    }));
    ASSERT_TRUE(signal(runtime / "TarvelundQuellmarLauncherReopen"));
    // Without this, stop could come before the handler had begun, and there would be nothing to
    // wait for.
    entered.get_future().wait();
    // Runs on its own thread because stop blocks until the handler ends, and the handler ends only
    // after the release on the next line.
    std::thread stopper([&] { wait.stop(); });
    release.set_value();
    stopper.join();
    EXPECT_TRUE(done);
}

TEST(ReopenHandlerTest, WithoutAUIItSaysSo) {
    CapturedLines lines;
    // No UI is created in this test, so the request must end in a log line and return normally.
    launcher_entry::handleReopenRequest();
    const auto logged = lines.lines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("UI doesn't exist!") != std::string::npos;
    }));
}

}  // namespace
