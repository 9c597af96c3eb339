/*
 * Checks the updater's decisions with scripted steps and recorded actions in place of real files,
 * message boxes and program starts. ScriptedSteps decides which step fails and counts the
 * attempts, while a Recorded collects what the UpdaterActions callbacks are asked to do. The
 * outcome and retry counts are tested through runUpdate, and argument checks, simulations,
 * messages and the relaunch through runUpdater.
 */
#include "Patchwell/updater/UpdateRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace patchwell {
namespace {

using ::testing::HasSubstr;
using vantor::filesystem::path;

// Steps that fail a given number of times each (-1: always), never pausing.
class ScriptedSteps final : public SwapSteps {
public:
    // Failures left per step name: a positive number counts down to success, -1 never reaches
    // zero, and a name not listed succeeds at once.
    std::map<std::string, int> failures;
    std::map<std::string, int> calls;

    bool backup(const path&, const path&) override { return step("backup"); }
    bool install(const path&, const path&) override { return step("install"); }
    bool restore(const path&, const path&) override { return step("restore"); }
    bool removeBackup(const path&) override { return step("remove"); }
    // Stays 32 even when every step succeeds, so a case that expects 0 shows that runUpdate does
    // not simply pass this value on.
    std::uint32_t lastError() const override { return 32; }
    void pause() override { ++pauses; }
    int pauses = 0;

private:
    // With a failure count of 3 the calls see 3, 2 and 1 and fail, and the fourth sees 0 and
    // succeeds, which leaves calls at 4.
    bool step(const std::string& name) {
        ++calls[name];
        // The reference is into the map, so the countdown below lasts until the next call. A
        // missing name is inserted as 0.
        int& left = failures[name];
        if (left == 0) {
            return true;
        }
        if (left > 0) {
            --left;
        }
        return false;
    }
};

// The call counts pin the retry limits: 30 attempts for backup, install and removal, but 120 for
// the restore, without which no program would be back in place. A failed removal still leaves the
// new program installed, hence its own outcome.
TEST(UpdateRun, EachFailingStepGivesItsOutcome) {
    const struct {
        std::map<std::string, int> failures;
        UpdateResult result;
        std::uint32_t lastError;
        std::map<std::string, int> calls;
    } cases[] = {
        {{}, UpdateResult::COMPLETE_SUCCESS, 0, {{"backup", 1}, {"install", 1}, {"remove", 1}}},
        // Locked for three attempts, then free.
        {{{"backup", 3}},
         UpdateResult::COMPLETE_SUCCESS,
         0,
         {{"backup", 4}, {"install", 1}, {"remove", 1}}},
        {{{"backup", -1}}, UpdateResult::BACKUP_FAILED, 32, {{"backup", 30}}},
        {{{"install", -1}},
         UpdateResult::ROLLED_BACK,
         0,
         {{"backup", 1}, {"install", 30}, {"restore", 1}}},
        {{{"install", -1}, {"restore", -1}},
         UpdateResult::COMPLETE_FAILURE,
         32,
         {{"backup", 1}, {"install", 30}, {"restore", 120}}},
        {{{"remove", -1}},
         UpdateResult::LEFTOVER_BACKUP,
         32,
         {{"backup", 1}, {"install", 1}, {"remove", 30}}},
    };
    for (const auto& c : cases) {
        ScriptedSteps steps;
        steps.failures = c.failures;
        // Neither 0 nor 32, so the check below also proves that runUpdate wrote the value.
        std::uint32_t lastError = 99;
        EXPECT_EQ(runUpdate(steps, path("new.tmp"), path("current"), path("current.backup"),
                            lastError, false, UpdateResult::COMPLETE_SUCCESS),
                  c.result);
        EXPECT_EQ(lastError, c.lastError);
        for (const auto& [name, count] : c.calls) {
            EXPECT_EQ(steps.calls[name], count) << name;
        }
        int attempts = 0;
        for (const auto& [name, count] : steps.calls) {
            attempts += count;
        }
        // A pause belongs between two attempts of the same step, not after its last one, so each
        // step called has one pause fewer than attempts. For three locked backups that is 4 + 1 +
        // 1 = 6 attempts over 3 steps, so 3 pauses.
        EXPECT_EQ(steps.pauses, attempts - static_cast<int>(steps.calls.size()));
    }
}

struct Recorded {
    std::vector<std::string> messages;
    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> relaunches;
    bool released = false;
};

// The callbacks hold a reference to `recorded`, which must therefore outlive the returned actions.
UpdaterActions recordingActions(Recorded& recorded) {
    UpdaterActions actions;
    actions.reinstallAddress = "https://reinstall.example/";
    actions.waitForBootstrap = [] { return true; };
    actions.releaseLock = [&recorded] { recorded.released = true; };
    actions.showMessage = [&recorded](const std::string& text) {
        recorded.messages.push_back(text);
    };
    actions.openAddress = [&recorded](const std::string& address) {
        recorded.opened.push_back(address);
    };
    actions.relaunch = [&recorded](const path& program, const std::vector<std::string>& args) {
        // The program goes first and its arguments follow, so a test can compare the whole command
        // as one list.
        std::vector<std::string> all{program.generic_string()};
        all.insert(all.end(), args.begin(), args.end());
        recorded.relaunches.push_back(all);
    };
    return actions;
}

TEST(UpdateRun, SimulationsWalkThroughEveryOutcomeWithoutTouchingFiles) {
    const struct {
        const char* option;
        int exitCode;
        const char* message;
        bool opensAddress;
    } cases[] = {
        {"--simulate_COMPLETE_SUCCESS", 0, nullptr, false},
        {"--simulate_LEFTOVER_BACKUP", 0, nullptr, false},
        {"--simulate_BACKUP_FAILED", 0,
         "while backing up the original file current as current.backup", false},
        {"--simulate_ROLLED_BACK", 0, "rolled back to the previous version.\nError code: 0\n",
         false},
        {"--simulate_COMPLETE_FAILURE", 1,
         "Please reinstall the launcher from: https://reinstall.example/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ScriptedSteps steps;
        // Every step would fail if it were called, so a simulated success cannot come from the
        // steps.
        steps.failures = {{"backup", -1}, {"install", -1}, {"restore", -1}, {"remove", -1}};
        Recorded recorded;
        UpdaterActions actions = recordingActions(recorded);
        EXPECT_EQ(runUpdater({"current", "current.tmp", "--workDir", c.option}, steps, actions),
                  c.exitCode);
        EXPECT_TRUE(steps.calls.empty()) << "a simulation touches no file";
        EXPECT_EQ(steps.pauses, 0);
        EXPECT_TRUE(recorded.released);
        EXPECT_TRUE(recorded.relaunches.empty()) << "a simulation starts nothing";
        if (c.message == nullptr) {
            EXPECT_TRUE(recorded.messages.empty());
        } else {
            // Must be an ASSERT: the next line reads the first message, which an empty list does
            // not have.
            ASSERT_EQ(recorded.messages.size(), 1u);
            EXPECT_THAT(recorded.messages[0], HasSubstr(c.message));
        }
        EXPECT_EQ(recorded.opened.size(), c.opensAddress ? 1u : 0u);
    }
}

// The first argument must be a bare file name and the second that same name plus ".tmp". Several
// refused pairs do match each other, such as "/home/user/victim" with its .tmp, so matching alone
// is not enough. Backslash and drive forms are refused too, and the last case shows that a
// simulation option does not bypass the check.
TEST(UpdateRun, OnlyTheBootstrapBesideTheUpdaterIsReplaced) {
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"../victim.txt", "TarvelundQuellmarLauncher.tmp"}, "not a file name in the program's"},
        {{"/home/user/victim", "/home/user/victim.tmp"}, "not a file name in the program's"},
        {{"..\\victim.txt", "..\\victim.txt.tmp"}, "not a file name in the program's"},
        {{"C:victim.exe", "C:victim.exe.tmp"}, "not a file name in the program's"},
        {{"..", "...tmp"}, "not a file name in the program's"},
        {{"", ".tmp"}, "not a file name in the program's"},
        {{"launcher", "../elsewhere/launcher.tmp"}, "the new file is not launcher.tmp beside it"},
        {{"launcher", "other.tmp", "--simulate_COMPLETE_SUCCESS"},
         "the new file is not launcher.tmp beside it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        ScriptedSteps steps;
        Recorded recorded;
        UpdaterActions actions = recordingActions(recorded);
        EXPECT_EQ(runUpdater(c.arguments, steps, actions), 1);
        EXPECT_TRUE(steps.calls.empty()) << "no file is touched";
        EXPECT_TRUE(recorded.relaunches.empty()) << "nothing is started";
        ASSERT_EQ(recorded.messages.size(), 1u);
        EXPECT_THAT(recorded.messages[0], HasSubstr(c.reason));
        EXPECT_THAT(recorded.messages[0], HasSubstr("Nothing was changed."));
    }
}

TEST(UpdateRun, TheBootstrapStartsAgainWithItsOptionsAndSkipUpdateAfterAFailure) {
    {
        ScriptedSteps steps;
        Recorded recorded;
        UpdaterActions actions = recordingActions(recorded);
        // --simulate_ROLLED_BACK alone would show a message, so the empty list proves that the
        // later option won.
        EXPECT_EQ(runUpdater({"my launcher", "my launcher.tmp", "--workDir", "/a b",
                              "--simulate_ROLLED_BACK", "--simulate_COMPLETE_SUCCESS"},
                             steps, actions),
                  0);
        EXPECT_TRUE(recorded.messages.empty()) << "the last simulation option decides";
    }
    ScriptedSteps steps;
    // The install never succeeds but the restore does, so the run ends rolled back with exit code
    // 0 and the old program is started.
    steps.failures = {{"install", -1}};
    Recorded recorded;
    UpdaterActions actions = recordingActions(recorded);
    EXPECT_EQ(runUpdater({"launcher", "launcher.tmp", "--workDir", "/a b"}, steps, actions), 0);
    ASSERT_EQ(recorded.relaunches.size(), 1u);
    // The .tmp name is not handed on, and "/a b" stays one argument without added quotes.
    // --skipUpdate keeps the restarted bootstrap from going straight into the same failing update.
    EXPECT_EQ(recorded.relaunches[0],
              (std::vector<std::string>{"launcher", "--workDir", "/a b", "--skipUpdate"}));
    ASSERT_EQ(recorded.messages.size(), 1u);

    // With the restore failing as well, the exit code is 1, nothing is started, and the message
    // has to name the backup because it holds the previous version.
    ScriptedSteps broken;
    broken.failures = {{"install", -1}, {"restore", -1}};
    Recorded lost;
    UpdaterActions lostActions = recordingActions(lost);
    EXPECT_EQ(runUpdater({"launcher", "launcher.tmp"}, broken, lostActions), 1);
    ASSERT_EQ(lost.messages.size(), 1u);
    EXPECT_THAT(lost.messages[0], HasSubstr("The previous version is kept as launcher.backup"));
    EXPECT_TRUE(lost.relaunches.empty());
}

TEST(UpdateRun, Texts) {
    EXPECT_EQ(quoteIfSpaced("a b"), "\"a b\"");
    EXPECT_EQ(quoteIfSpaced("ab"), "ab");
    // The text depends on the clock, so only its length is fixed.
    EXPECT_EQ(formatLocalTime().size(), 19u);
}

}  // namespace
}  // namespace patchwell
