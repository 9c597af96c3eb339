// The bootstrap's temporary folder on a machine shared with other users: a
// folder someone else made, can write into or linked in its place is never
// used, and no download or digest cache is written through a link planted
// under a staged file's name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/application/bootstrap_program/ProgramFixture.h"

namespace bootstrap_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uid_t kOtherUser = 4242;
constexpr const char* kVictimText = "the user's own file";

class PrivateTemporaryFolder : public ProgramTest {
protected:
    fs::path temporaryFolder() const { return tree.runtimeFolder() / "TarvelundLauncher"; }
    fs::path victim() const { return tree.path("victim.txt"); }

    // Links named after every staged download and the core's digest cache,
    // all pointing at the victim file.
    void plantLinks(const fs::path& folder) {
        fs::create_directories(folder / "VashelStaging");
        for (const auto& file : coreFiles("two")) {
            fs::create_symlink(victim(), folder / "VashelStaging" / content.sha1Of(file.content));
        }
        fs::create_symlink(victim(), folder / "game.sha1cache");
    }

    void publishCore() {
        core = content.publish("launcher-core", "2.0", coreFiles("two"));
        content.setProduct({{"launcher-core", {core}}});
    }

    // Every link planted in the folder is still the same link.
    void expectLinksUntouched(const fs::path& folder) {
        for (const auto& file : coreFiles("two")) {
            const fs::path link = folder / "VashelStaging" / content.sha1Of(file.content);
            EXPECT_TRUE(fs::is_symlink(link)) << link;
        }
        EXPECT_TRUE(fs::is_symlink(folder / "game.sha1cache"));
    }

    vantor::test::PublishedRelease core;
};

struct PlantedFolder {
    const char* name;
    bool needsRoot;
    // Makes the temporary folder's place someone else's; gives the folder
    // whose entries an update would use.
    std::function<fs::path(const fs::path& at, const fs::path& attacker)> plant;
    const char* reason;
};

TEST_F(PrivateTemporaryFolder, AFolderSomeoneElseCouldWriteIsNeverUsed) {
    const PlantedFolder cases[] = {
        {"a link to another user's open folder", false,
         [](const fs::path& at, const fs::path& attacker) {
             fs::create_directories(attacker);
             fs::permissions(attacker, fs::perms::all);
             fs::create_directory_symlink(attacker, at);
             return attacker;
         },
         "it is a link"},
        {"a world-writable folder", false,
         [](const fs::path& at, const fs::path&) {
             fs::create_directories(at);
             fs::permissions(at, fs::perms::all);
             return at;
         },
         "its mode is 0777, not 0700"},
        {"a folder of another user", true,
         [](const fs::path& at, const fs::path&) {
             fs::create_directories(at);
             fs::permissions(at, fs::perms::owner_all);
             EXPECT_EQ(::chown(at.c_str(), kOtherUser, kOtherUser), 0);
             return at;
         },
         "it belongs to user id 4242"},
    };
    publishCore();
    for (const PlantedFolder& planted : cases) {
        SCOPED_TRACE(planted.name);
        if (planted.needsRoot && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << planted.name
                      << ": only root can make a folder owned by another user\n";
            continue;
        }
        fs::remove_all(componentFolder());
        fs::remove_all(temporaryFolder());
        vantor::test::BootstrapTree::writeFile(victim(), kVictimText);
        const fs::path used = planted.plant(temporaryFolder(), tree.path("attacker"));
        plantLinks(used);

        const auto run = tree.run({});

        ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
        EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("two"), "2.0"));
        EXPECT_EQ(vantor::test::BootstrapTree::readFile(victim()), kVictimText);
        expectLinksUntouched(used);
        EXPECT_THAT(log(), HasSubstr("is not private and will not be used: " +
                                     std::string(planted.reason)));
        EXPECT_THAT(log(), HasSubstr("this update works in"));
        // The fresh folder of the run is gone again.
        for (const auto& entry : fs::directory_iterator(tree.runtimeFolder())) {
            EXPECT_THAT(entry.path().filename().string(),
                        ::testing::Not(::testing::StartsWith("TarvelundLauncher-")));
        }
        fs::remove_all(tree.path("attacker"));
    }
}

TEST_F(PrivateTemporaryFolder, LinksInTheOwnFolderAreReplacedNotFollowed) {
    publishCore();
    vantor::test::BootstrapTree::writeFile(victim(), kVictimText);
    fs::create_directory(temporaryFolder());
    fs::permissions(temporaryFolder(), fs::perms::owner_all);
    plantLinks(temporaryFolder());

    const auto run = tree.run({});

    ASSERT_EQ(run.exitCode, 0) << run.standardError << log();
    EXPECT_EQ(snapshot(componentFolder()), expectedState(coreFiles("two"), "2.0"));
    EXPECT_EQ(vantor::test::BootstrapTree::readFile(victim()), kVictimText);
    EXPECT_THAT(log(), ::testing::Not(HasSubstr("is not private")));
    // The digest cache is a file of its own now.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temporaryFolder() / "game.sha1cache")));
}

TEST_F(PrivateTemporaryFolder, WithNoPrivateFolderAtAllTheUpdateFailsClearly) {
    publishCore();
    // No usable runtime folder: the one given is open to all, and the cache
    // folder's fallback is a link.
    fs::permissions(tree.runtimeFolder(), fs::perms::all);
    fs::create_directories(tree.path("elsewhere"));
    fs::create_directory_symlink(tree.path("elsewhere"), tree.path("cache") / "vantor-runtime");

    const auto run = tree.run({});

    EXPECT_EQ(run.exitCode, 1) << run.standardError << log();
    EXPECT_THAT(log(), HasSubstr("No private temporary folder for the update: "));
    EXPECT_THAT(log(), HasSubstr("is not private (it is a link)"));
    EXPECT_FALSE(fs::exists(componentFolder() / ".version"));
    EXPECT_TRUE(fs::is_empty(tree.path("elsewhere")));
}

}  // namespace
}  // namespace bootstrap_test
