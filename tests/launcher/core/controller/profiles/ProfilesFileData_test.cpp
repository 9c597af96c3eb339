/*
 * Checks how ProfilesFileData::read turns text into a LauncherProfilesFile record, with no manager
 * involved. Text marked profilesFormat 1 is converted: types, icons, times, settings and users are
 * derived from the old members. Other text is read as the current layout. Most cases go through
 * readText, which hands read a new record and checks its result, and legacy wraps members in the
 * old header. Result and record are checked separately, because a false result can come with a
 * converted record or with one left untouched.
 */
#include "launcher/core/model/ProfilesFileData.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/launcher/core/controller/profiles/ProfilesTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using namespace profiles_test;
namespace tj = model::tarvelund_java;
using tj::ProfilesFileData;

// The conversion uses this time where it has no real one: as the creation time of a custom profile
// and the last use of a profile that was not selected. It has seven fractional digits.
const std::string kBase = "1970-01-01T00:00:00.0000000Z";

std::string fixture(const std::string& name) {
    return readFile(std::filesystem::path(PROFILES_TEST_DATA_DIR) / name);
}

// These tests have no fixture class, so the model types are registered here before the text is
// read. The path is only text for the log, and no file is opened under it. With expectSuccess
// false, the record is still returned for checking.
tj::LauncherProfilesFile readText(const std::string& text, bool expectSuccess = true) {
    model::registerModelTypes();
    tj::LauncherProfilesFile record;
    EXPECT_EQ(ProfilesFileData::read(record, text, "C:\\work\\launcher_profiles.json"),
              expectSuccess);
    return record;
}

// The header ends in a comma, so members must not be empty. For example, "profiles": {} gives
// {"launcherVersion": {"profilesFormat": 1}, "profiles": {}}.
std::string legacy(const std::string& members) {
    return R"({"launcherVersion": {"profilesFormat": 1}, )" + members + "}";
}

TEST(ProfilesFileData, EmptyTextIsAcceptedSilently) {
    LogCapture log;
    tj::LauncherProfilesFile record;
    // Set beforehand so that a record reset to its defaults would show.
    record.clientToken = "kept";
    EXPECT_TRUE(ProfilesFileData::read(record, "", "file"));
    EXPECT_EQ(record.clientToken, "kept");
    EXPECT_FALSE(log.contains("Reading preferences"));
}

TEST(ProfilesFileData, CurrentLayoutFixtureReadsWhole) {
    const auto record = readText(fixture("launcher_profiles.json"));
    EXPECT_EQ(record.clientToken, "7c1f9a2e-3b4d-4e5f-8a6b-9c0d1e2f3a4b");
    EXPECT_EQ(record.profiles.at("3f8a1c").icon, "Furnace");
    EXPECT_EQ(record.profiles.at("3f8a1c").resolution->width, 1280u);
    EXPECT_EQ(record.authenticationDatabase.size(), 2u);
    EXPECT_EQ(record.customChannels->back(), "nightly");
}

// A missing launcherVersion counts as the current layout too. The conversion would have dropped
// the icon and given the custom profile a creation time, so "Chest" and the absent time show that
// it did not run.
TEST(ProfilesFileData, OnlyProfilesFormatOneIsTheOldLayout) {
    for (const char* header : {"", R"("launcherVersion": {"profilesFormat": 2},)",
                               R"("launcherVersion": {"profilesFormat": 3},)"}) {
        const auto record = readText(std::string("{") + header +
                                     R"("profiles": {"p": {"type": "custom", "icon": "Chest"}}})");
        ASSERT_EQ(record.profiles.count("p"), 1u) << header;
        EXPECT_EQ(record.profiles.at("p").icon, "Chest") << header;
        EXPECT_FALSE(record.profiles.at("p").created) << "not converted: " << header;
    }
}

TEST(ProfilesFileData, OldLayoutFixtureIsConverted) {
    const auto record = readText(fixture("launcher_profiles_format1.json"));
    EXPECT_EQ(record.clientToken, "7c1f9a2e-3b4d-4e5f-8a6b-9c0d1e2f3a4b");
    EXPECT_EQ(record.launcherVersion.profilesFormat, 2)
        << "the next save writes the current layout";
    // The old profile key stays the id of the configuration.
    const auto& modded = record.profiles.at("Modded");
    EXPECT_EQ(modded.type, "latest-snapshot");
    EXPECT_EQ(modded.icon, "Workbench");
    EXPECT_FALSE(modded.created);
    EXPECT_TRUE(
        std::regex_match(modded.lastUsed, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z)")))
        << modded.lastUsed;
    EXPECT_NE(modded.lastUsed, kBase) << "the selected profile is used now";
    EXPECT_TRUE(record.settings.enableSnapshots);
    EXPECT_TRUE(record.settings.enableAdvanced);
    EXPECT_FALSE(record.settings.crashAssistance);
    EXPECT_TRUE(record.settings.keepLauncherOpen);
    EXPECT_TRUE(record.settings.showGameLog);

    // Users are stored under their user id. The selected user is then a pair: that id as the
    // account, and the id of the game profile.
    const auto& user = record.authenticationDatabase.at("5b2f0c8e1d7a4f3e9c6b8a7d5e4f3a2b");
    EXPECT_EQ(user.accessToken, "old-token");
    EXPECT_EQ(user.username, "hollin@example.org");
    EXPECT_EQ(user.profiles.at("0f1e2d3c4b5a69788796a5b4c3d2e1f0").displayName, "Hollin");
    ASSERT_TRUE(record.selectedUser);
    EXPECT_EQ(record.selectedUser->account, "5b2f0c8e1d7a4f3e9c6b8a7d5e4f3a2b");
    EXPECT_EQ(record.selectedUser->profile, "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
}

// "a" names neither a version nor release types, so it is a candidate for the latest release. "b"
// allows snapshots, which makes it the snapshot candidate and also turns on enableSnapshots. Each
// is the only one of its kind, so both are converted and carry no creation time.
TEST(ProfilesFileData, OneCandidateOfEachKindBecomesItsLatestConfiguration) {
    const auto record = readText(legacy(R"("profiles": {
        "a": {"name": "A"},
        "b": {"name": "B", "allowedReleaseTypes": ["snapshot", "release"]}})"));
    EXPECT_EQ(record.profiles.at("a").type, "latest-release");
    EXPECT_EQ(record.profiles.at("a").icon, "Meadow");
    EXPECT_FALSE(record.profiles.at("a").created);
    EXPECT_EQ(record.profiles.at("b").type, "latest-snapshot");
    EXPECT_EQ(record.profiles.at("b").icon, "Workbench");
    EXPECT_FALSE(record.profiles.at("b").created);
    EXPECT_TRUE(record.settings.enableSnapshots);
    EXPECT_EQ(record.profiles.at("a").lastUsed, kBase);
}

// Both profiles qualify for the latest release, so neither is chosen. They stay custom, with a
// creation time and no icon.
TEST(ProfilesFileData, TwoCandidatesStayCustom) {
    const auto record = readText(legacy(R"("profiles": {"a": {}, "b": {}})"));
    for (const char* id : {"a", "b"}) {
        EXPECT_EQ(record.profiles.at(id).type, "custom");
        EXPECT_EQ(record.profiles.at(id).created, kBase);
        EXPECT_FALSE(record.profiles.at(id).icon);
    }
}

TEST(ProfilesFileData, ProfileRulesSetTheirFlags) {
    struct Case {
        const char* profile;
        bool historical;
        bool keepOpen;
        bool crashAssistance;
        bool candidate;
    };
    // A historical release type or a fixed version rules a profile out as a candidate, and it
    // stays custom. Lower-case "keep" within the visibility text keeps the launcher open, while
    // "Keep" with a capital does not. Crash assistance is on unless the profile turns it off.
    const Case cases[] = {
        {R"({"allowedReleaseTypes": ["old_beta"]})", true, false, true, false},
        {R"({"allowedReleaseTypes": ["old_alpha"], "lastVersionId": "1.2"})", true, false, true,
         false},
        {R"({"launcherVisibilityOnGameClose": "hide, then keep it"})", false, true, true, true},
        {R"({"launcherVisibilityOnGameClose": "Keep the launcher open"})", false, false, true,
         true},
        {R"({"launcherVisibilityOnGameClose": "close launcher"})", false, false, true, true},
        {R"({"useFennowCrashService": true})", false, false, true, true},
        {R"({"useFennowCrashService": false})", false, false, false, true},
        {R"({"lastVersionId": "1.15.2"})", false, false, true, false},
    };
    for (const auto& c : cases) {
        const auto record =
            readText(legacy(std::string(R"("profiles": {"p": )") + c.profile + "}"));
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(record.settings.enableHistorical, c.historical);
        EXPECT_EQ(record.settings.keepLauncherOpen, c.keepOpen);
        // The old layout has no separate flag for the game log in these cases; it follows
        // keepOpen.
        EXPECT_EQ(record.settings.showGameLog, c.keepOpen);
        EXPECT_EQ(record.settings.crashAssistance, c.crashAssistance);
        EXPECT_EQ(record.profiles.at("p").type, c.candidate ? "latest-release" : "custom");
        EXPECT_FALSE(record.settings.enableSnapshots);
    }
}

TEST(ProfilesFileData, AuthenticationEntriesBecomeUsers) {
    // "p1" and "p2" share a user id and merge into one user, whose profiles are stored under the
    // entry keys and not under the uuids "x" and "y". "p2" comes later without a token, so "t1"
    // does not survive. "noid" has no user id and is dropped, along with the selection that points
    // to it.
    const auto record = readText(legacy(R"(
        "selectedUser": "noid",
        "authenticationDatabase": {
            "noid": {"accessToken": "t0", "uuid": "u"},
            "p1": {"userid": "user", "uuid": "x", "accessToken": "t1", "username": "n"},
            "p2": {"userid": "user", "uuid": "y", "displayName": "Second"}})"));
    ASSERT_EQ(record.authenticationDatabase.size(), 1u);
    const auto& user = record.authenticationDatabase.at("user");
    EXPECT_EQ(user.profiles.at("p1").displayName, "[Unknown]");
    EXPECT_EQ(user.profiles.at("p2").displayName, "Second");
    EXPECT_FALSE(user.accessToken) << "the later entry of the user overwrites, absence included";
    EXPECT_FALSE(user.username);
    EXPECT_FALSE(record.selectedUser) << "an entry without a user id cannot be selected";

    // The selection names the entry "k", and the account is the user id found inside that entry.
    const auto selected = readText(legacy(R"("selectedUser": "k",
        "authenticationDatabase": {"k": {"userid": "user"}})"));
    ASSERT_TRUE(selected.selectedUser);
    EXPECT_EQ(selected.selectedUser->account, "user");
    EXPECT_FALSE(selected.selectedUser->profile) << "no uuid, no profile";
    EXPECT_TRUE(selected.authenticationDatabase.at("user").profiles.empty());
}

TEST(ProfilesFileData, UndeclaredOldKeysAreLoggedAndTheRestConverted) {
    LogCapture log;
    // "type" and "icon" are not members of an old profile, so the result is false, yet the name is
    // taken over. The fixed version "1.2" makes the profile custom, whatever its "type" says.
    const auto record = readText(
        legacy(
            R"("profiles": {"p": {"name": "N", "type": "x", "icon": "Chest", "lastVersionId": "1.2"}})"),
        false);
    EXPECT_EQ(record.profiles.at("p").name, "N");
    EXPECT_EQ(record.profiles.at("p").type, "custom");
    EXPECT_FALSE(record.profiles.at("p").icon);
    EXPECT_TRUE(log.contains(".profiles[p].type"));
    EXPECT_TRUE(log.contains(".profiles[p].icon"));
    EXPECT_EQ(log.count("Failed to parse preferences"), 1u);
    EXPECT_TRUE(log.contains("Reading preferences on path: C:\\work\\launcher_profiles.json"));
}

TEST(ProfilesFileData, BrokenTextLeavesTheRecord) {
    LogCapture log;
    model::registerModelTypes();
    // The first text breaks off in the middle. The second repeats a key, which is refused instead
    // of letting the last value win.
    for (const char* text : {"{\"clientToken\": ", R"({"clientToken": "a", "clientToken": "b"})"}) {
        tj::LauncherProfilesFile record;
        record.clientToken = "kept";
        EXPECT_FALSE(ProfilesFileData::read(record, text, "file")) << text;
        EXPECT_EQ(record.clientToken, "kept") << text;
    }
    EXPECT_EQ(log.count("Failed to parse preferences"), 2u);
}

}  // namespace
