// Start-up and hand-over as the real program does them: the loader's states
// with the fake cores, the call order, child mode, the uninstall, repair and
// the single instance with its reopen signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/application/bootstrap_program/ProgramFixture.h"

namespace bootstrap_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vantor::test::BootstrapTree;

// Each test starts the bootstrap as a real process in the fixture's tree and judges it from
// outside: by its exit code, its logs, and the record file to which the fake core appends one line
// for each call it receives.
class HandOver : public ProgramTest {
protected:
    // The core variant installed as the current launcher component.
    void installCore(const std::string& variant) {
        // The variant's library replaces whatever core lies in the component folder, so a test can
        // switch cores between two runs without publishing a release.
        BootstrapTree::writeFile(componentFolder() / "liblauncher.so", fakeCore(variant));
    }
    std::string calls() const { return BootstrapTree::readFile(recordFile()); }
    std::string corePath() const { return (componentFolder() / "liblauncher.so").string(); }
};

// The record file gives the whole conversation with the core, so ElementsAre fails on a missing,
// extra or misplaced call alike. The version query has to come first and RunLauncher last, after
// every Set call has passed its value.
TEST_F(HandOver, TheCoreIsCalledInOrderAndItsResultIsLogged) {
    installCore("recording");
    // The space in the folder's name shows that the option's value reaches the core whole, as the
    // third field of the RunLauncher line.
    const auto run = tree.run({"--skipUpdate", "--lockDir=/locks here"});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::string java = (runtimeFolder() / "bin/java").string();
    EXPECT_THAT(lines(calls()), ::testing::ElementsAre(
                                    "GetABIVersion", "SetLauncherType quellmar", "SetLogger handle",
                                    ::testing::StartsWith("SetBootstrapVersionInfo 165|"),
                                    ::testing::MatchesRegex("SetBootstrapLicenseInfo [1-9][0-9]*"),
                                    "SetUpdateManifestURL " + content.productUrl(),
                                    "RunLauncher " + tree.workFolder().string() + "|" + java +
                                        "|/locks here|0|null"));
    // The core's own result, 7, is only logged here; the bootstrap still exits with 0. In child
    // mode the same 7 becomes the exit code.
    EXPECT_THAT(log(), HasSubstr("Launcher ended with 7"));
}

TEST_F(HandOver, ACoreThatIsNotLoadedIsReportedByItsState) {
    const struct {
        const char* variant;
        const char* state;
    } cases[] = {
        {"abi_two", "LoadErrorABIMismatch"},
        {"no_launcher_type", "LoadErrorBadType"},
        {"refuses_type", "LoadErrorBadType"},
        {nullptr, "LoadErrorNotPresent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Without this the core of the previous case would still be installed when the nullptr
        // case expects none. Removing a file that is absent is no error, so the first case passes
        // here too.
        fs::remove(componentFolder() / "liblauncher.so");
        if (c.variant != nullptr) {
            installCore(c.variant);
        }
        const auto run = tree.run({"--skipUpdate"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_THAT(run.standardError,
                    HasSubstr("Couldn't load launcher core from " + corePath() + ": " + c.state));
        EXPECT_THAT(run.standardError, HasSubstr("Unable to start the Tarvelund Quellmar Runtime "
                                                 "Environment."));
        EXPECT_THAT(log(), HasSubstr("Start library failed!"));
    }
    // The record is cleared so that calls() below holds only what the next run adds.
    fs::remove(recordFile());
    installCore("no_optional");
    // A core that lacks the optional functions still counts as loaded: the run succeeds and
    // reaches RunLauncher, and the logger call is simply left out.
    EXPECT_EQ(tree.run({"--skipUpdate"}).exitCode, 0);
    EXPECT_THAT(calls(), HasSubstr("RunLauncher"));
    EXPECT_THAT(calls(), Not(HasSubstr("SetLogger")));
}

TEST_F(HandOver, ChildModeRunsTheCoreWithEmptyArgumentsAndWritesNoLog) {
    installCore("recording");
    const auto run = tree.run({"--type=renderer", "--launcherui"});
    // Child mode hands the core's result straight through as the process's exit code, unlike a
    // normal start, which logs it and ends with 0.
    EXPECT_EQ(run.exitCode, 7);
    // Compared with a normal start, the SetLogger and SetBootstrapVersionInfo calls are missing,
    // and the work folder, Java path and lock folder in RunLauncher are empty.
    EXPECT_THAT(lines(calls()),
                ::testing::ElementsAre("GetABIVersion", "SetLauncherType quellmar",
                                       ::testing::StartsWith("SetBootstrapLicenseInfo "),
                                       ::testing::StartsWith("SetUpdateManifestURL "),
                                       "RunLauncher |||0|null"));
    EXPECT_FALSE(fs::exists(tree.workFolder() / "launcher_subprocess_log.txt"));

    fs::remove(componentFolder() / "liblauncher.so");
    // A child writes its log only when the core can't be opened, which is why the file had to be
    // absent after the good run above and has to exist now.
    EXPECT_EQ(tree.run({"--launcherui"}).exitCode, 255);
    EXPECT_THAT(BootstrapTree::readFile(tree.workFolder() / "launcher_subprocess_log.txt"),
                HasSubstr("Couldn't open " + corePath() + " on child subprocess: "));
    // Only the exact switch is child mode.
    installCore("recording");
    // The exit code tells the modes apart: taken as child mode, this run would end with the core's
    // 7, while a normal start gives 0.
    EXPECT_EQ(tree.run({"--launcherUI", "--skipUpdate"}).exitCode, 0);
}

TEST_F(HandOver, RepairIsMatchedAsEveryOptionAndCleanRemovesTheInstallation) {
    installCore("recording");
    // Two spellings of one option show that case doesn't matter for it, unlike the child switch,
    // where --launcherUI is not --launcherui.
    for (const char* repair : {"--repair", "--REPAIR"}) {
        // A record left by the previous spelling would satisfy the check at the end of the loop
        // even if this run's core had not started.
        fs::remove(recordFile());
        const auto run = tree.run({repair, "--bogus"});
        EXPECT_EQ(run.exitCode, 0) << repair << run.standardError;
        EXPECT_THAT(log(), HasSubstr("Triggering repair flow")) << repair;
        EXPECT_THAT(log(), HasSubstr("Unknown option ignored: --bogus")) << repair;
        EXPECT_TRUE(fs::exists(recordFile())) << repair << ": the core starts after the repair";
    }

    // These entries stand for what an installation gathers in its application folder. The last
    // one, keep.txt, is the control: clean has to remove known names, not empty the folder.
    for (const char* name : {"tmp/x", "runtime/jre-x64/bin/java", "tools/Patchwell",
                             "nativelog.txt", "launcherLog.txt", "liblauncher.so", "keep.txt"}) {
        BootstrapTree::writeFile(tree.applicationFolder() / name, "x");
    }
    BootstrapTree::writeFile(tree.path("library/game.bin"), "product");
    // The settings file is what leads clean to the product library. The path goes into the JSON
    // unescaped, so it must hold no quote or backslash.
    BootstrapTree::writeFile(
        tree.workFolder() / "launcher_settings.json",
        R"({"productLibraryDir": ")" + tree.path("library").string() + R"("})");
    EXPECT_EQ(tree.run({"--clean"}).exitCode, 0);
    // The list also names the game folder, which was filled by installCore at the top of the test.
    for (const char* gone : {"tmp", "game", "runtime", "tools", "nativelog.txt", "launcherLog.txt",
                             "liblauncher.so"}) {
        EXPECT_FALSE(fs::exists(tree.applicationFolder() / gone)) << gone;
    }
    EXPECT_TRUE(fs::exists(tree.applicationFolder() / "keep.txt"));
    EXPECT_TRUE(fs::exists(tree.program()));
    EXPECT_FALSE(fs::exists(tree.path("library")));
}

TEST_F(HandOver, CleanRefusesAProductLibraryThatHoldsTheUsersFolders) {
    BootstrapTree::writeFile(tree.path("afile"), "x");
    // The list covers folders that contain the installation or are part of it, and a path that is
    // a file instead of a folder.
    const std::string refused[] = {"/",
                                   tree.root().string(),
                                   tree.workFolder().string(),
                                   tree.applicationFolder().string(),
                                   tree.path("afile").string(),
                                   ""};
    for (const std::string& folder : refused) {
        SCOPED_TRACE(folder);
        BootstrapTree::writeFile(tree.workFolder() / "launcher_settings.json",
                                 R"({"productLibraryDir": ")" + folder + R"("})");
        const auto run = tree.run({"--clean"});
        // A refused library doesn't make the clean fail: it is logged and the run still ends with
        // 0.
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        EXPECT_THAT(log(), HasSubstr("Failed to remove product library"));
        // These three files lie in or below the folders on offer, so a deletion that had gone
        // ahead for one of them would show here.
        EXPECT_TRUE(fs::exists(tree.workFolder() / "launcher_settings.json"));
        EXPECT_TRUE(fs::exists(tree.path("afile")));
        EXPECT_TRUE(fs::exists(tree.program()));
    }
}

TEST_F(HandOver, ASecondStartSignalsTheFirstOfItsLauncherTypeAndEndsWithOne) {
    // Each type's core listens on its own type's channel; the second start
    // must signal that one, not always the second game's.
    const struct {
        const char* type;
        const char* name;
    } cases[] = {{"0", "tarvelund"}, {"1", "quellmar"}, {"2", "unified"}};
    installCore("listening");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(recordFile());
        tree.setEnvironment("VANTOR_LAUNCHER_TYPE", c.type);
        // start() returns while the program is still running, which the test needs to have two
        // instances at once; wait() below collects its result.
        auto first = tree.start(tree.program(), {"--skipUpdate"});
        // The first instance's core is listening once its record says so.
        const std::string listening = std::string("Listening ") + c.name;
        bool ready = false;
        // Up to 6000 polls with 10 ms between them allow about a minute. Starting the second
        // instance earlier could send the signal before anything listens for it.
        for (int i = 0; i < 6000 && !ready; ++i) {
            ready = calls().find(listening) != std::string::npos;
            if (!ready) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        ASSERT_TRUE(ready) << calls();

        const auto second = tree.run({});
        EXPECT_EQ(second.exitCode, 1);
        // The first instance ends by itself after the signal, and only then is the record complete
        // enough to count its lines.
        const auto ended = tree.wait(first);
        EXPECT_EQ(ended.exitCode, 0) << ended.standardError;
        const auto recorded = lines(calls());
        // Both processes share one record file, so exactly one line shows that the signal arrived
        // and was not repeated.
        EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "Reopen signal"), 1);
        EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "GetABIVersion"), 1)
            << "the second start loads no core";
        // The second start's lines follow the first's without emptying its log.
        const std::string text = log();
        EXPECT_THAT(text, HasSubstr("Running launcher!"));
        EXPECT_THAT(text, HasSubstr("Triggering reopen event..."));
        EXPECT_THAT(text, HasSubstr("Success!"));
        EXPECT_THAT(text, HasSubstr("Launcher ended with 7"));
    }

    // Without a running core nothing opens: nothing is said about it.
    tree.unsetEnvironment("VANTOR_LAUNCHER_TYPE");
    // The loop left type 2 in the environment and the listening core installed; both are undone so
    // that this last start is an ordinary one.
    installCore("recording");
    const auto alone = tree.run({"--skipUpdate"});
    EXPECT_EQ(alone.exitCode, 0);
}

}  // namespace
}  // namespace bootstrap_test
