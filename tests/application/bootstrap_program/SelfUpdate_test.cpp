// The bootstrap's own update, end to end: the new program downloaded beside
// the old one, the updater written from the bootstrap's data and started, the
// swap, and the relaunch with the forwarded options; the updater's
// simulations; and swaps killed at every step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/application/bootstrap_program/ProgramFixture.h"

namespace bootstrap_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vantor::test::BootstrapTree;
using vantor::test::PublishedFile;

// A program standing in for a bootstrap: it writes its name and arguments,
// one a line, to the report and succeeds.
std::string recordingProgram(const fs::path& report, const std::string& name,
                             std::size_t padding = 0) {
    // The report is written under a .part name and then renamed, so whoever waits for it finds it
    // complete. The padding follows on a line of its own made of # signs, which the shell takes
    // for a comment, so it changes the program's size but not what it does.
    return "#!/bin/sh\n{ echo " + name + "; for a in \"$@\"; do echo \"$a\"; done; } > '" +
           report.string() + ".part' && mv '" + report.string() + ".part' '" + report.string() +
           "'\n" + std::string(padding, '#') + "\n";
}

// Polls for up to about a minute, 6000 times 10 ms, because the file comes from a process the test
// didn't start itself and can't wait for. Gives false when the time runs out.
bool waitForFile(const fs::path& file) {
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(file)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string updateLog(const BootstrapTree& tree) {
    return BootstrapTree::readFile(tree.workFolder() / "updateLog.txt");
}

class SelfUpdate : public ProgramTest {
protected:
    fs::path report() const { return tree.path("relaunched.txt"); }
};

TEST_F(SelfUpdate, ANewBootstrapIsSwappedInAndStartedWithTheForwardedOptions) {
    // The new bootstrap is a shell script, so its relaunch can be seen from the report and the
    // swap checked by comparing text.
    const std::string next = recordingProgram(report(), "new");
    const auto release = content.publish("quellmar-bootstrap", "166",
                                         {{"TarvelundQuellmarLauncher", next, true, true}});
    const auto core = content.publish("launcher-core", "2.0", coreFiles("two"));
    // A core update is on offer as well, to show that the self-update comes first and ends the run
    // before any other component is touched.
    content.setProduct({{"quellmar-bootstrap", {release}}, {"launcher-core", {core}}});

    const auto run = tree.run({"--workDir", tree.workFolder().string(), "--tag=x y"});

    ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
    EXPECT_FALSE(fs::exists(componentFolder() / ".version")) << "nothing else is updated";
    const fs::path updater = tree.applicationFolder() / "tools" / "Patchwell";
    // The updater on disk has to match the separately built program byte for byte, since the
    // bootstrap writes it from its own data, and it needs the execute bit to be started.
    EXPECT_EQ(BootstrapTree::readFile(updater), BootstrapTree::readFile(PATCHWELL_PROGRAM));
    EXPECT_NE(fs::status(updater).permissions() & fs::perms::owner_exec, fs::perms::none);

    // The bootstrap has already exited at this point; the swap and the relaunch happen afterwards
    // in the updater, so the test has to wait.
    ASSERT_TRUE(waitForFile(report())) << updateLog(tree);
    // The forwarded options arrive in their order and unsplit, "--tag=x y" included, followed by
    // the version of the bootstrap that was replaced.
    EXPECT_EQ(lines(BootstrapTree::readFile(report())),
              (std::vector<std::string>{"new", "--workDir", tree.workFolder().string(), "--tag=x y",
                                        "--nativeLauncherVersion", "165"}));
    EXPECT_EQ(BootstrapTree::readFile(tree.program()), next);
    // These checks run as soon as the report appears, so they hold only if the updater has tidied
    // up and logged its success before it starts the new program.
    EXPECT_FALSE(fs::exists(tree.program().string() + ".tmp"));
    EXPECT_FALSE(fs::exists(tree.program().string() + ".backup"));
    const std::string log = updateLog(tree);
    EXPECT_THAT(log, HasSubstr("Launcher is definitely closed."));
    EXPECT_THAT(log, HasSubstr("Update succeeded!"));
}

TEST_F(SelfUpdate, WhatASelfUpdateLeavesIsRemovedOnceABootstrapRuns) {
    const std::string program = tree.program().string();
    for (const char* suffix : {".tmp", ".backup", ".backup.tmp"}) {
        // All three names are the program's own name with a suffix, which is how the bootstrap
        // recognises them.
        BootstrapTree::writeFile(program + suffix, std::string(4096, 'p'));
    }
    BootstrapTree::writeFile(tree.path("elsewhere.txt"), "kept");

    // No core is installed: the start fails after the clean-up.
    tree.run({});

    for (const char* suffix : {".tmp", ".backup", ".backup.tmp"}) {
        EXPECT_FALSE(fs::exists(program + suffix)) << suffix;
    }
    EXPECT_THAT(log(), HasSubstr("left by the last self-update"));

    // Only files of those names: a link is not followed.
    fs::create_symlink(tree.path("elsewhere.txt"), program + ".backup");
    // The link has to survive along with its target: the clean-up takes regular files only, even
    // when the name matches.
    tree.run({});
    EXPECT_TRUE(fs::is_symlink(program + ".backup"));
    EXPECT_EQ(BootstrapTree::readFile(tree.path("elsewhere.txt")), "kept");
}

TEST_F(SelfUpdate, FailuresKeepTheRunningBootstrap) {
    const std::string original = BootstrapTree::readFile(tree.program());
    // The release has a newer version but lacks the file the bootstrap looks for, so the update
    // fails at the manifest.
    const auto lacking =
        content.publish("quellmar-bootstrap", "166", {{"SomethingElse", "x", false, false}});
    content.setProduct({{"quellmar-bootstrap", {lacking}}});
    auto run = tree.run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(log(), HasSubstr("The manifest does not contain the requested file "
                                 "(TarvelundQuellmarLauncher)."));
    EXPECT_THAT(run.standardError, HasSubstr("Unable to update the Tarvelund Quellmar Native "
                                             "Launcher"));

    const auto release = content.publish(
        "quellmar-bootstrap", "166",
        {{"TarvelundQuellmarLauncher", recordingProgram(report(), "new"), true, false}});
    content.setProduct({{"quellmar-bootstrap", {release}}});
    // A regular file in the place of the tools folder makes creating that folder fail, so the
    // updater can't be written.
    BootstrapTree::writeFile(tree.applicationFolder() / "tools", "a file, not a folder");
    run = tree.run({});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(log(), HasSubstr("Failed to create directory for the native updater: tools"));
    // Both failures are covered here: the program still has the bytes it had before the first run.
    EXPECT_EQ(BootstrapTree::readFile(tree.program()), original);
    // No waiting is needed, as the bootstrap failed before there was an updater to start.
    EXPECT_FALSE(fs::exists(report()));
}

// Each option makes the updater play through one outcome without touching files. A case gives the
// expected exit code, a line typical of the outcome, and whether the relaunch would carry
// --skipUpdate.
TEST_F(SelfUpdate, TheUpdatersSimulationsEndAsTheirOutcomesDo) {
    BootstrapTree::writeFile(tree.applicationFolder() / "old", "old");
    const struct {
        const char* option;
        int exitCode;
        const char* logged;
        bool skipUpdateLast;
    } cases[] = {
        {"--simulate_COMPLETE_SUCCESS", 0, "Update succeeded!", false},
        {"--simulate_LEFTOVER_BACKUP", 0, "Couldn't remove previous version backup", false},
        {"--simulate_BACKUP_FAILED", 0, "Could not back up file: old", true},
        {"--simulate_ROLLED_BACK", 0, "Restored old.backup to old successfully.", true},
        {"--simulate_COMPLETE_FAILURE", 1, "Would exit with error, if this wasn't a simulation...",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // No old.tmp is ever created, which only works because a simulation doesn't need the new
        // program to exist.
        const auto run = tree.runProgram(PATCHWELL_PROGRAM, {"old", "old.tmp", "--x", c.option});
        EXPECT_EQ(run.exitCode, c.exitCode);
        const std::string log = updateLog(tree);
        EXPECT_THAT(log, HasSubstr(c.logged));
        EXPECT_THAT(log, HasSubstr("Simulation successful, result matched the expected result."));
        if (c.exitCode == 0) {
            EXPECT_THAT(log, HasSubstr("Would run launcher, if this wasn't a simulation..."));
            EXPECT_THAT(log, HasSubstr("currentFile would be: old"));
            const auto logLines = lines(log);
            ASSERT_FALSE(logLines.empty());
            // The last log line is the command that would be run. It ends with --skipUpdate in the
            // two outcomes where the old program stays in place, after a failed backup and after a
            // rollback.
            EXPECT_EQ(logLines.back().ends_with("] --skipUpdate"), c.skipUpdateLast)
                << logLines.back();
        } else {
            EXPECT_THAT(run.standardError, HasSubstr("Please reinstall the launcher from: "));
        }
        EXPECT_EQ(BootstrapTree::readFile(tree.applicationFolder() / "old"), "old");
        EXPECT_FALSE(fs::exists(tree.applicationFolder() / "old.backup"));
    }
    // With the log removed first, its absence after the next run shows that a call with too few
    // arguments ends with 255 before any log is opened.
    fs::remove(tree.workFolder() / "updateLog.txt");
    EXPECT_EQ(tree.runProgram(PATCHWELL_PROGRAM, {"old"}).exitCode, 255);
    EXPECT_FALSE(fs::exists(tree.workFolder() / "updateLog.txt"));
}

TEST_F(SelfUpdate, TheUpdaterRefusesAFileOutsideTheProgramsFolder) {
    BootstrapTree::writeFile(tree.path("victim.txt"), "the user's own file");
    // The replacement is present and, with the permissions set below, executable, so the target's
    // path is the only reason left for the refusal.
    BootstrapTree::writeFile(tree.applicationFolder() / "TarvelundQuellmarLauncher.tmp",
                             "#!/bin/sh\necho started > started.txt\n");
    fs::permissions(tree.applicationFolder() / "TarvelundQuellmarLauncher.tmp",
                    fs::perms::owner_all);

    const auto run =
        tree.runProgram(PATCHWELL_PROGRAM, {"../victim.txt", "TarvelundQuellmarLauncher.tmp"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError, HasSubstr("not the launcher program beside it"));
    EXPECT_THAT(updateLog(tree), HasSubstr("Refusing to update ../victim.txt"));
    EXPECT_EQ(BootstrapTree::readFile(tree.path("victim.txt")), "the user's own file");
    // No backup may appear either: the refusal has to come before the first step of the swap.
    EXPECT_FALSE(fs::exists(tree.path("victim.txt.backup")));
    EXPECT_TRUE(fs::exists(tree.applicationFolder() / "TarvelundQuellmarLauncher.tmp"));
    // The script writes to its current folder, so both places where it could have been started are
    // checked.
    EXPECT_FALSE(fs::exists(tree.path("started.txt")));
    EXPECT_FALSE(fs::exists(tree.applicationFolder() / "started.txt"));
}

TEST_F(SelfUpdate, ASwapKilledAtAnyPointLeavesABootstrapThatStarts) {
    constexpr int kKillPoints = 20;
    // Large enough that each copy is written in several pieces.
    const std::string oldProgram = recordingProgram(report(), "old", 300000);
    const std::string newProgram = recordingProgram(report(), "new", 300000);
    // Puts the tree back to the moment before a swap: old program in place, new one beside it, no
    // backup and no report. Both files are made executable because either may be started
    // afterwards.
    const auto prepare = [&](BootstrapTree& where) {
        for (const auto& [name, text] :
             {std::pair{std::string("TarvelundQuellmarLauncher"), oldProgram},
              std::pair{std::string("TarvelundQuellmarLauncher.tmp"), newProgram}}) {
            BootstrapTree::writeFile(where.applicationFolder() / name, text);
            fs::permissions(where.applicationFolder() / name, fs::perms::owner_all);
        }
        fs::remove(where.applicationFolder() / "TarvelundQuellmarLauncher.backup");
        // Every run starts alike, its log folder included, so the counts agree.
        fs::remove_all(where.workFolder());
        fs::remove(report());
    };
    const std::vector<std::string> arguments{"TarvelundQuellmarLauncher",
                                             "TarvelundQuellmarLauncher.tmp", "--x"};
    // The braces matter: with fs::path() this line would declare a function instead of a tree.
    BootstrapTree counting(fs::path{});
    prepare(counting);
    // This first run is not killed; it only counts the file changes of a whole swap, which the
    // kill points below are spread over.
    counting.setEnvironment("VANTOR_TEST_COUNT_FILE", counting.path("count.txt").string());
    ASSERT_EQ(counting.runProgram(PATCHWELL_KILL_CHILD, arguments).exitCode, 0);
    const long changes = std::stol(BootstrapTree::readFile(counting.path("count.txt")));
    ASSERT_GT(changes, kKillPoints);
    // Both trees share one report path, so the relaunch has to finish here. A report arriving late
    // could otherwise be taken for that of a later start.
    ASSERT_TRUE(waitForFile(report()));
    EXPECT_EQ(BootstrapTree::readFile(counting.applicationFolder() / "TarvelundQuellmarLauncher"),
              newProgram);

    BootstrapTree killed(fs::path{});
    for (int i = 0; i < kKillPoints; ++i) {
        // Covers the first change to the last. With 100 changes, i = 0 gives 1, i = 1 gives 1 + 99
        // / 19 = 6, i = 10 gives 1 + 990 / 19 = 53, and i = 19 gives 100.
        const long killAt = 1 + (static_cast<long>(i) * (changes - 1)) / (kKillPoints - 1);
        SCOPED_TRACE("killed before change " + std::to_string(killAt) + " of " +
                     std::to_string(changes));
        prepare(killed);
        killed.setEnvironment("VANTOR_TEST_KILL_AT", std::to_string(killAt));
        EXPECT_EQ(killed.runProgram(PATCHWELL_KILL_CHILD, arguments).exitCode, 128 + SIGKILL);
        const fs::path current = killed.applicationFolder() / "TarvelundQuellmarLauncher";
        const std::string left = BootstrapTree::readFile(current);
        // The rule under test: at any moment the program's name holds one of the two versions
        // whole. Both texts have the same length, so a smaller size in the message points to a
        // partly written file.
        EXPECT_TRUE(left == oldProgram || left == newProgram) << left.size() << " bytes";
        // Removed so that the report checked below can only come from the start that follows.
        fs::remove(report());
        // The kill setting is still in the environment, but what starts here is one of the shell
        // scripts, which doesn't read it.
        const auto started = killed.runProgram(current, {"--again"});
        EXPECT_EQ(started.exitCode, 0);
        EXPECT_TRUE(fs::exists(report()));
    }
}

}  // namespace
}  // namespace bootstrap_test
