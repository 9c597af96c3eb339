// The per-user runtime folder on a machine shared with other users: only a
// folder the user owns, that is no link and has mode 0700 is ever used, and
// a planted one is left exactly as it was found.
#include "common/src/utils/platform/RuntimeFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/src/utils/platform/PrivateFolderCheck.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// chown takes a bare number, so no such account has to exist. The expected reason in the table
// repeats this number.
constexpr uid_t kOtherUser = 4242;

// lstat describes a link itself and not its target, so a link later replaced by a folder would
// show in the comparison. If the call fails, the zeroed structure gives mode 0.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

// A folder someone else may have made: how it is planted, whether only root
// can plant it, and the reason the check must give.
struct Planted {
    // Also becomes part of file names, so it must be unique in the table and contain no slash.
    const char* name;
    bool needsRoot;
    // Creates the entry at the first path; the second is a spare place, used by the link case for
    // its target.
    std::function<void(const fs::path& at, const fs::path& elsewhere)> plant;
    const char* reason;
};

// Apart from the plain file, each case breaks one rule and keeps the others, so the reason given
// shows which check refused it.
const Planted kPlantedFolders[] = {
    {"a link to a private folder", false,
     [](const fs::path& at, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         // The target has mode 0700 and the right owner, so a check that followed the link would
         // accept it.
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere, at);
     },
     "it is a link"},
    {"a world-writable folder", false,
     [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         // Set in a separate step because the mode of a newly created folder is reduced by the
         // umask.
         fs::permissions(at, fs::perms::all);
     },
     "its mode is 0777, not 0700"},
    {"a folder others may read", false,
     [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         // Read and execute for group and others on top of the owner's rwx: 0700 + 0050 + 0005 =
         // 0755.
         fs::permissions(at, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                 fs::perms::group_exec | fs::perms::others_exec);
     },
     "its mode is 0755, not 0700"},
    {"a file", false, [](const fs::path& at, const fs::path&) { std::ofstream(at) << "planted"; },
     "it is not a folder"},
    {"a folder of another user", true,
     [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         // With the mode correct, the owner is all that is left to object to.
         fs::permissions(at, fs::perms::owner_all);
         ASSERT_EQ(::chown(at.c_str(), kOtherUser, kOtherUser), 0);
     },
     "it belongs to user id 4242"},
};

// Only root can give a folder to another user: such a case is passed over,
// saying why.
bool cannotPlant(const Planted& planted) {
    // The effective user id counts, as it decides whether chown is permitted.
    if (planted.needsRoot && ::geteuid() != 0) {
        std::cout << "[ SKIPPED  ] " << planted.name
                  << ": only root can make a folder of another user\n";
        return true;
    }
    return false;
}

// Members are destroyed in reverse order, so variables goes before the folder its values point
// into.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(folder / "cache");
        variables.set("XDG_CACHE_HOME", (folder / "cache").string());
        // The session running the tests may have a runtime folder of its own, which would
        // otherwise be used instead of the fallback.
        variables.unset("XDG_RUNTIME_DIR");
    }

    test_support::TempFolder folder{"runtime-folder"};
    test_support::ScopedEnvironment variables;
};

TEST_F(RuntimeFolder, APrivateXdgRuntimeFolderIsUsed) {
    fs::create_directory(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    variables.set("XDG_RUNTIME_DIR", (folder / "run").string());
    std::error_code ec;
    // The folder named by the variable is returned as it is, with nothing appended.
    EXPECT_EQ(platform::userRuntimeFolder(ec).native(), (folder / "run").string());
    EXPECT_FALSE(ec);
}

TEST_F(RuntimeFolder, WithoutOneAPrivateFolderIsMadeInTheUsersCacheFolder) {
    // An empty and a relative value both count as not set. The second round also finds the folder
    // made by the first and must accept it.
    for (const char* runtime : {"", "relative/run"}) {
        variables.set("XDG_RUNTIME_DIR", runtime);
        std::error_code ec;
        const vantor::filesystem::path made = platform::userRuntimeFolder(ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(made.native(), (folder / "cache" / "vantor-runtime").string());
        // st_mode also holds the file type; the mask keeps the permission bits together with
        // setuid, setgid and sticky.
        EXPECT_EQ(modeOf(made.native()) & 07777, 0700u);
    }
    // With no cache folder set, the one in the home folder.
    variables.unset("XDG_CACHE_HOME");
    // The test creates neither this folder nor ".cache" in it, so missing parents have to be made
    // on the way.
    variables.set("HOME", (folder / "home").string());
    std::error_code ec;
    EXPECT_EQ(platform::userRuntimeFolder(ec).native(),
              (folder / "home" / ".cache" / "vantor-runtime").string());
    EXPECT_FALSE(ec) << ec.message();
}

TEST_F(RuntimeFolder, APlantedXdgRuntimeFolderIsPassedOverAndLeftAsItWas) {
    for (const Planted& planted : kPlantedFolders) {
        SCOPED_TRACE(planted.name);
        if (cannotPlant(planted)) {
            continue;
        }
        // Named after the case, since entries planted earlier stay in place until the test ends.
        const fs::path run = folder / (std::string("run-") + planted.name);
        planted.plant(run, folder / (std::string("elsewhere-") + planted.name));
        const mode_t before = modeOf(run);
        variables.set("XDG_RUNTIME_DIR", run.string());

        std::error_code ec;
        EXPECT_EQ(platform::userRuntimeFolder(ec).native(),
                  (folder / "cache" / "vantor-runtime").string());
        // Passing over a bad runtime folder is no error as long as the fallback works.
        EXPECT_FALSE(ec);
        EXPECT_THAT(platform::privateFolderProblem(run.string()), HasSubstr(planted.reason));
        // The folder must not be corrected either: one planted with 0777 still has 0777.
        EXPECT_EQ(modeOf(run), before);
    }
}

TEST_F(RuntimeFolder, APlantedFallbackFolderIsRefusedWithItsReason) {
    for (const Planted& planted : kPlantedFolders) {
        SCOPED_TRACE(planted.name);
        if (cannotPlant(planted)) {
            continue;
        }
        // The fallback sits inside the cache folder, so each case needs a cache folder of its own.
        const fs::path cache = folder / (std::string("cache-") + planted.name);
        fs::create_directory(cache);
        variables.set("XDG_CACHE_HOME", cache.string());
        const fs::path fallback = cache / "vantor-runtime";
        planted.plant(fallback, folder / (std::string("elsewhere-") + planted.name));
        const mode_t before = modeOf(fallback);

        std::error_code ec;
        std::string problem;
        // No third place is tried: with the runtime variable unset and the fallback refused, the
        // path is empty, ec says permission denied and problem names both the folder and the
        // reason.
        EXPECT_TRUE(platform::userRuntimeFolder(ec, &problem).empty());
        EXPECT_EQ(ec, std::errc::permission_denied);
        EXPECT_THAT(problem, HasSubstr(fallback.string()));
        EXPECT_THAT(problem, HasSubstr(planted.reason));
        EXPECT_EQ(modeOf(fallback), before);
    }
}

}  // namespace
