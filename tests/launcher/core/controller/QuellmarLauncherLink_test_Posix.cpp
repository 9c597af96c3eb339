// The second game's own launcher, found through the per-user registry store
// and started detached.

#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/platform/RegistryKey.h"
#include "common/src/utils/platform/Utf16Text.h"
#include "tests/launcher/core/controller/ControllerFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Backslashes separate the levels of the key, and the text is UTF-16 because RegistryKey takes its
// names in that form.
constexpr const char16_t* kProductKey =
    u"Software\\Vantor\\InstalledProducts\\Tarvelund Quellmar Launcher";

class QuellmarLauncherLinkTest : public testing_support::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        // The value is copied before setenv can invalidate the pointer from getenv. An empty
        // optional records that the variable was unset, which differs from set but empty, so
        // TearDown knows whether to restore or to remove it.
        previousConfigHome_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", (workFolder_ / "config").c_str(), 1);
        makeController(controller::launcherTypeJava, true);
    }

    // The environment is restored last, so the base fixture's teardown still sees the test's own
    // configuration folder.
    void TearDown() override {
        ControllerTest::TearDown();
        if (previousConfigHome_) {
            ::setenv("XDG_CONFIG_HOME", previousConfigHome_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    // A null name opens the key for writing without storing a value, which leaves a key with
    // nothing in it. A failed ASSERT here returns from this helper alone; the calling test goes
    // on.
    static void writeValue(const char16_t* key, const char16_t* name, const std::string& value) {
        platform::RegistryKey entry(platform::kCurrentUser, key,
                                    platform::RegistryKey::Access::ReadWrite);
        ASSERT_TRUE(entry.isOpen());
        if (name != nullptr) {
            ASSERT_TRUE(entry.writeString(name, platform::utf8ToUtf16(value)));
        }
    }

    void install(const std::string& location, const std::string& file) {
        writeValue(kProductKey, u"InstallLocation", location);
        writeValue(kProductKey, u"InstallFile", file);
    }

    // The "value" of a BoolResult answer, whatever its layout.
    static std::string flag(const std::string& json) {
        // Drops spaces, newlines and tabs, so "{\n\t\"value\" : true\n}" becomes {"value":true}.
        // Blanks inside a text member would go as well, so this suits only answers without such
        // members.
        std::string compact;
        for (char c : json) {
            if (c != ' ' && c != '\n' && c != '\t') {
                compact += c;
            }
        }
        return compact;
    }
    // An answer without a value turns into empty text and so reads as not installed. run() hands
    // back the text itself, which lets a test tell a false answer from a failed call.
    bool installed() {
        return flag(call("isQuellmarLauncherInstalled").value().value_or("")) ==
               R"({"value":true})";
    }
    std::string run() { return flag(call("runQuellmarLauncher").value().value_or("")); }

    std::optional<std::string> previousConfigHome_;
};

// The steps build on one store: each adds to what the earlier ones wrote, so their order matters.
// At the end run() must answer false and not an error.
TEST_F(QuellmarLauncherLinkTest, WhatTheRegistryLacksMeansNotInstalled) {
    EXPECT_FALSE(installed()) << "no key at all";
    writeValue(u"Software\\Vantor\\Tarvelund Quellmar Launcher", nullptr, "");
    EXPECT_FALSE(installed()) << "installed once, removed since";
    writeValue(kProductKey, nullptr, "");
    EXPECT_FALSE(installed()) << "the product key without its values";
    install(std::string(1024, 'x'), "launcher");
    EXPECT_FALSE(installed()) << "a location too long reads as empty";
    EXPECT_EQ(run(), R"({"value":false})");
}

TEST_F(QuellmarLauncherLinkTest, ADeletedExecutableIsNotRun) {
    std::vector<std::string> lines;
    std::mutex mutex;
    // The sink captures both locals by reference and may be called from other threads, hence the
    // mutex. The file log has to be restored before lines is read without the lock and before
    // either local goes out of scope.
    logging::setupCustomLog([&](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    install((workFolder_ / "gone").string(), "launcher.sh");
    EXPECT_FALSE(installed());
    EXPECT_EQ(run(), R"({"value":false})");
    logging::restoreFileLog();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Failed to run Quellmar Launcher") != std::string::npos;
    }));
}

TEST_F(QuellmarLauncherLinkTest, TheInstalledLauncherStartsDetachedInItsFolder) {
    const auto folder = workFolder_ / "Quellmar Launcher";
    std::filesystem::create_directories(folder);
    const auto script = folder / "launcher.sh";
    // The script writes its argument count to a temporary name and renames it, so the waiting loop
    // cannot see a half-written file. Both names are relative, so finding "started" in this folder
    // also proves the working directory. The stream is a temporary and is closed before the script
    // is run.
    std::ofstream(script) << "#!/bin/sh\necho \"$#\" > started.tmp && mv started.tmp started\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    install(folder.string(), "launcher.sh");

    EXPECT_TRUE(installed());
    EXPECT_EQ(run(), R"({"value":true})");
    // The launcher runs detached, so a true answer does not mean that the script has finished. If
    // the file has not appeared after 20 seconds, arguments stays empty and the check fails
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(folder / "started") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream started(folder / "started");
    std::string arguments;
    started >> arguments;
    EXPECT_EQ(arguments, "0") << "started in its own folder, without arguments";
}

}  // namespace
