// An update killed at any of its file changes ends, once the bootstrap is
// started again, with the component exactly as the release describes it.
#include <gtest/gtest.h>

#include "tests/application/bootstrap_program/ProgramFixture.h"

namespace bootstrap_test {
namespace {

namespace fs = std::filesystem;
using vantor::test::BootstrapTree;
using vantor::test::PublishedFile;

// The number of places, spread evenly over the update's file changes, at which the update is
// killed.
constexpr int kKillPoints = 20;

// Publishes two releases of one component and builds trees that have the first installed and the
// second on offer.
class KillPoints : public ::testing::Test {
protected:
    // The second release differs from the first in each way a file can: index.html is replaced,
    // app.js grows, bin/helper disappears and bin/launch is new, while liblauncher.so and the
    // readme stay the same. The edits go by index, so the erase has to come after them.
    KillPoints() {
        next = first = coreFilesFor("one");
        next[1].content = "<html>two</html>";
        next[2].content += "two";
        next.erase(next.begin() + 3);
        next.push_back({"bin/launch", "#!/bin/sh\n", true, true});
        release1 = content.publish("launcher-core", "1.0", first);
        release2 = content.publish("launcher-core", "2.0", next);
    }

    static std::vector<PublishedFile> coreFilesFor(const std::string& flavour) {
        return {
            {"liblauncher.so", fakeCore(), false, false},
            {"ui/index.html", "<html>" + flavour + "</html>", false, true},
            {"ui/app.js", std::string(30000, 'j') + flavour, false, true},
            {"bin/helper", "#!/bin/sh\n" + flavour, true, false},
            {"notes/readme.txt", "read me " + flavour, false, false},
        };
    }

    // A tree with release 1.0 installed by the counting bootstrap.
    std::unique_ptr<BootstrapTree> installedTree() {
        auto tree = std::make_unique<BootstrapTree>(fs::path());
        tree->setEnvironment("VANTOR_UPDATE_MANIFEST_URL", content.productUrl());
        tree->setEnvironment("VANTOR_TEST_APP_FOLDER", tree->applicationFolder().string());
        // Only 1.0 is on offer for the first run, so that is what gets installed; afterwards 2.0
        // is listed ahead of it and the next run has an update to do.
        content.setProduct({{"launcher-core", {release1}}});
        const auto run = tree->runProgram(BOOTSTRAP_KILL_CHILD, {});
        EXPECT_EQ(run.exitCode, 0) << run.standardError;
        content.setProduct({{"launcher-core", {release2, release1}}});
        return tree;
    }

    vantor::test::ContentService content;
    std::vector<PublishedFile> first;
    std::vector<PublishedFile> next;
    vantor::test::PublishedRelease release1;
    vantor::test::PublishedRelease release2;
};

TEST_F(KillPoints, EveryInterruptedUpdateEndsVerifiedAfterARestart) {
    long changes = 0;
    {
        auto tree = installedTree();
        const fs::path countFile = tree->path("changes.txt");
        // Set only after installedTree() has returned, so the changes made by installing 1.0 are
        // not counted.
        tree->setEnvironment("VANTOR_TEST_COUNT_FILE", countFile.string());
        const auto run = tree->runProgram(BOOTSTRAP_KILL_CHILD, {});
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        changes = std::stol(BootstrapTree::readFile(countFile));
        ASSERT_EQ(snapshot(tree->applicationFolder() / "game"), expectedState(next, "2.0"));
    }
    // With more changes than kill points, the step between two points is above one and no point is
    // tried twice.
    ASSERT_GT(changes, kKillPoints);

    for (int i = 0; i < kKillPoints; ++i) {
        // Spreads the points from the first change to the last. With 77 changes, i = 0 gives 1, i
        // = 1 gives 1 + 76 / 19 = 5, and i = 19 gives 77.
        const long killAt = 1 + (static_cast<long>(i) * (changes - 1)) / (kKillPoints - 1);
        SCOPED_TRACE("killed before change " + std::to_string(killAt) + " of " +
                     std::to_string(changes));
        auto tree = installedTree();
        tree->setEnvironment("VANTOR_TEST_KILL_AT", std::to_string(killAt));
        const auto killed = tree->runProgram(BOOTSTRAP_KILL_CHILD, {});
        // 128 plus the signal's number shows that the process was really killed; a run that
        // finished before the kill point would give 0.
        EXPECT_EQ(killed.exitCode, 128 + SIGKILL);

        tree->unsetEnvironment("VANTOR_TEST_KILL_AT");
        const auto restarted = tree->runProgram(BOOTSTRAP_KILL_CHILD, {});
        EXPECT_EQ(restarted.exitCode, 0) << restarted.standardError;
        EXPECT_EQ(snapshot(tree->applicationFolder() / "game"), expectedState(next, "2.0"));
    }
}

}  // namespace
}  // namespace bootstrap_test
