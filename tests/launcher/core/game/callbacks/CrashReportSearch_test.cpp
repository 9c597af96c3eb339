/*
 * Tests how a crash report is found from the game's last output. Each test writes files under a
 * temporary root, builds output lines from a marker and a path, and checks the flag, path and text
 * that come back. A marker alone sets the flag; the path and text are filled only for a file in a
 * permitted place. Refused, unreadable and oversized reports must also leave a line in the
 * launcher's log, which a capture started before the search picks up.
 */
#include "launcher/core/game/callbacks/CrashReportSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/launcher/core/game/callbacks/CallbacksTestSupport.h"

namespace {

using namespace tarvelund_java;
using callbacks_test::LogCapture;
using callbacks_test::TempFolder;
using vantor::filesystem::path;

const std::string kGame(kGameCrashMarker);
const std::string kRuntime(kRuntimeCrashMarker);

class CrashReportSearchTest : public ::testing::Test {
protected:
    CrashReportFound find(std::deque<std::string> output) {
        return findCrashReport(vantor::filesystem::default_filesystem(), game(), output);
    }
    // The game folder lies one level below the temporary root, so a file written straight into the
    // root is outside it.
    path game() const { return root.at() / "game"; }

    TempFolder root;
};

TEST_F(CrashReportSearchTest, ReadsTheReportsTheGameAndTheRuntimeName) {
    auto report = root.write("game/crash-reports/crash-1.txt", "the game's report\r\nline 2\n");
    auto runtimeLog = root.write("game/hs_err_pid42.log", "the runtime's log");
    auto nested = root.write("game/crash-reports/old/crash-0.log", "older");
    struct Case {
        std::deque<std::string> output;
        path file;
        std::string text;
    } cases[] = {
        {{"starting", kGame + report.native() + "  \nmore"}, report, "the game's report\nline 2\n"},
        {{"# fatal", kRuntime + runtimeLog.native()}, runtimeLog, "the runtime's log"},
        {{kGame + nested.native()}, nested, "older"},
        // The oldest element wins; within one, the game's marker comes first.
        {{kRuntime + runtimeLog.native() + "\n" + kGame + report.native(), kGame + nested.native()},
         report,
         "the game's report\nline 2\n"},
    };
    // The first case shows the clean-up: the two spaces after the path and the following line are
    // not part of the file name, and the file's CR LF comes back as a single LF.
    for (const auto& item : cases) {
        auto found = find(item.output);
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.path, item.file);
        EXPECT_EQ(found.text, item.text);
    }
    // Only the marker itself counts, so an ordinary sentence with a valid path finds nothing.
    EXPECT_FALSE(find({"no marker here", "Crash report saved to: " + report.native()}).found);
}

TEST_F(CrashReportSearchTest, AReportNamedAnywhereElseIsNeitherReadNorKept) {
    auto outside = root.write("secret.txt", "not for the crash service");
    auto beside = root.write("game/options.txt", "game options");
    root.write("game/crash-reports/keep.txt", "x");
    // The link sits in a permitted folder but its target does not, so judging the path by its
    // spelling alone would accept it.
    std::filesystem::create_symlink(outside.native(), (game() / "crash-reports/link.txt").native());
    std::filesystem::create_directories((game() / "crash-reports/sub").native());
    const std::string cases[] = {
        kGame + outside.native(),
        kGame + beside.native(),
        kGame + (game() / "crash-reports/link.txt").native(),
        kGame + (game() / "crash-reports/../../secret.txt").native(),
        kGame + (game() / "crash-reports/missing/../../../secret.txt").native(),
        kGame + (game() / "crash-reports").native(),
        // The runtime's log only as the runtime names it, in the game folder.
        kRuntime + beside.native(),
        kRuntime + (game() / "crash-reports/hs_err_pid1.log").native(),
        kRuntime + outside.native(),
    };
    for (const auto& line : cases) {
        // A new capture for each line makes sure the message belongs to this search and not to an
        // earlier one.
        LogCapture log;
        auto found = find({line});
        // The flag stays true for a refused path: the output did announce a crash, only the file
        // is left alone.
        EXPECT_TRUE(found.found) << line;
        EXPECT_TRUE(found.path.empty()) << line;
        EXPECT_TRUE(found.text.empty()) << line;
        EXPECT_TRUE(log.contains("Ignoring the crash report named outside the game folder"))
            << line;
    }
}

TEST_F(CrashReportSearchTest, AQuotedMarkerWithARefusedPathDoesNotHideTheRealReport) {
    auto outside = root.write("secret.txt", "not for the crash service");
    auto report = root.write("game/crash-reports/crash-2.txt", "the real report");
    auto runtimeLog = root.write("game/hs_err_pid7.log", "the runtime's log");
    const struct {
        std::deque<std::string> output;
        path file;
        std::string text;
    } cases[] = {
        // A chat line echoed to the log, then the game's own crash.
        {{"[CHAT] " + kGame + outside.native(), "more", kGame + report.native()},
         report,
         "the real report"},
        {{kGame + outside.native() + "\n" + kRuntime + runtimeLog.native()},
         runtimeLog,
         "the runtime's log"},
        {{kRuntime + outside.native(), kRuntime + runtimeLog.native()},
         runtimeLog,
         "the runtime's log"},
    };
    // Each case puts a refused path before a permitted one. The search must log the refusal and
    // carry on, whether the next marker is in a later element or later in the same one.
    for (const auto& item : cases) {
        LogCapture log;
        auto found = find(item.output);
        EXPECT_TRUE(found.found);
        EXPECT_EQ(found.path, item.file);
        EXPECT_EQ(found.text, item.text);
        EXPECT_TRUE(log.contains("Ignoring the crash report named outside the game folder"));
    }
}

TEST_F(CrashReportSearchTest, AMissingReportIsLoggedAndKeepsItsPath) {
    LogCapture log;
    auto missing = game() / "crash-reports" / "gone.txt";
    // Only the game folder exists, so the report's path is in a permitted place but nothing can be
    // opened there.
    std::filesystem::create_directories(game().native());
    auto found = find({kGame + missing.native()});
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, missing);
    EXPECT_TRUE(found.text.empty());
    // The log line has #### where the path would stand, while the result still carries the real
    // path.
    EXPECT_TRUE(log.contains("Couldn't read crash report at ####"));
}

TEST_F(CrashReportSearchTest, AReportBeyondTheLimitIsCut) {
    // The file is 100 bytes over the limit, so exactly those last 100 bytes must be missing from
    // the text.
    std::string big(kCrashReportLimit + 100, 'r');
    auto report = root.write("game/crash-reports/huge.txt", big);
    LogCapture log;
    auto found = find({kGame + report.native()});
    EXPECT_EQ(found.text.size(), kCrashReportLimit);
    EXPECT_TRUE(log.contains("only the first"));
}

}  // namespace
