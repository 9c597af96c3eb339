/*
 * Checks which state LibraryLoader reaches for a given core library and launcher type, which calls
 * arrive in the core, and how states are named. The cores are small fake libraries, each with a
 * different set of exports or answers. For the call test the fake core writes what it receives to
 * a file named by an environment variable, and the test compares that file as a whole.
 */
#include "application/bootstrap/LibraryLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/TempFolder.h"

namespace bootstrap {
namespace {

using test_support::TempFolder;

// The variant picks the library file: "recording" gives libfake_core_recording.so in
// FAKE_CORE_FOLDER.
vantor::filesystem::path fakeCore(const std::string& variant) {
    return vantor::filesystem::path::from_native(std::string(FAKE_CORE_FOLDER) + "/libfake_core_" +
                                                 variant + ".so");
}

TEST(LibraryLoader, StatesFollowTheCoresExports) {
    // Type 0 loads even without the launcher type export, while type 1 then fails. Type 2 is an
    // error, but 7 loads and counts as 0. After each failed load the accepted type is 0.
    const struct {
        const char* variant;
        std::int32_t type;
        LoaderState state;
        std::int32_t acceptedType;
    } cases[] = {
        {"recording", 1, LoaderState::Loaded, 1},
        {"recording", 0, LoaderState::Loaded, 0},
        {"recording", 2, LoaderState::LoadErrorBadType, 0},
        {"recording", 7, LoaderState::Loaded, 0},
        {"abi_two", 1, LoaderState::LoadErrorABIMismatch, 0},
        {"no_launcher_type", 1, LoaderState::LoadErrorBadType, 0},
        {"no_launcher_type", 0, LoaderState::Loaded, 0},
        {"refuses_type", 1, LoaderState::LoadErrorBadType, 0},
        {"no_optional", 1, LoaderState::Loaded, 1},
        {"missing", 1, LoaderState::LoadErrorNotPresent, 0},
    };
    for (const auto& c : cases) {
        LibraryLoader loader(fakeCore(c.variant), c.type);
        EXPECT_EQ(loader.state(), c.state) << c.variant << " type " << c.type;
        EXPECT_EQ(loader.launcherType(), c.acceptedType) << c.variant << " type " << c.type;
    }
    EXPECT_FALSE(LibraryLoader(fakeCore("missing"), 1).loadError().empty());
}

TEST(LibraryLoader, CallsReachTheCoreAndMissingOptionalExportsDoNothing) {
    TempFolder folder;
    const std::string record = (folder / "calls.txt").string();
    // Set before the loader exists, because loading already calls into the core: GetABIVersion and
    // SetLauncherType are the first two recorded lines.
    setenv("VANTOR_FAKE_CORE_RECORD", record.c_str(), 1);
    {
        LibraryLoader loader(fakeCore("no_optional"), 1);
        ASSERT_EQ(loader.state(), LoaderState::Loaded);
        // This core lacks the exports behind the next three calls, so they must leave no line in
        // the record.
        loader.setBootstrapLicenseInfo("{}");
        loader.setUpdateManifestUrl("https://x");
        loader.setLogger(nullptr);
        loader.setBootstrapVersionInfo("165", "abc", "2020");
        EXPECT_EQ(loader.runLauncher("w", "j", "", 0, nullptr), 7);
    }
    unsetenv("VANTOR_FAKE_CORE_RECORD");
    // Type 1 reaches the core as the word quellmar, the empty third argument shows as nothing
    // between two bars, and the null pointer as "null".
    EXPECT_EQ(folder.read("calls.txt"),
              "GetABIVersion\nSetLauncherType quellmar\nSetBootstrapVersionInfo 165|abc|2020\n"
              "RunLauncher w|j||0|null\n");
}

TEST(LibraryLoader, StateNames) {
    EXPECT_EQ(loaderStateName(LoaderState::NotLoaded), "NotLoaded");
    EXPECT_EQ(loaderStateName(LoaderState::LoadErrorABIMismatch), "LoadErrorABIMismatch");
    EXPECT_EQ(loaderStateName(LoaderState::Loaded), "Loaded");
    EXPECT_EQ(loaderStateName(5), "INVALID");
    EXPECT_EQ(loaderStateName(-1), "INVALID");
}

}  // namespace
}  // namespace bootstrap
