/*
 * Checks how the launcher's file records turn into JSON text and back, as the values of in-memory
 * structs and as whole fixture files. Expected JSON is parsed and written again by the writer
 * under test, so comparisons depend on keys and values and not on spacing or key order. Reading
 * goes through readText, which starts from a default-constructed record and replaces the contents
 * of the error list, so one list can serve several reads in a test. Each test registers the model
 * types before it reads or writes, which lets it run alone under a test filter.
 */
#include "launcher/core/model/Credits.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Versions.h"
#include "tests/launcher/core/model/JsonTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace model_test;
using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_quellmar::LauncherSettings;

// One row of the table: a label for failure messages, a callable that builds a record and writes
// it, and the JSON expected from it. The callable lets rows hold records of unrelated types, since
// all of them come down to a string.
struct Golden {
    const char* record;
    std::function<std::string()> write;
    const char* json;
};

// Pins which members a fresh record writes. Plain members appear even when empty, false or zero,
// while unset optional ones leave no key at all, so adding a non-optional member to a record means
// extending its row here.
TEST(FileRecords, DefaultsWriteTheGoldenJson) {
    model::registerModelTypes();
    const Golden cases[] = {
        {"LauncherProfilesFile", [] { return writeText(LauncherProfilesFile()); },
         R"({"clientToken": "",
             "launcherVersion": {"format": 21, "name": "", "profilesFormat": 2},
             "settings": {"channel": "release", "crashAssistance": true, "enableAdvanced": false,
                          "enableAnalytics": true, "enableHistorical": false,
                          "enableReleases": true, "enableSnapshots": false,
                          "keepLauncherOpen": false, "locale": "",
                          "profileSorting": "ByLastPlayed", "showGameLog": false,
                          "showMenu": false, "soundOn": false}})"},
        {"TarvelundJavaConfiguration",
         [] { return writeText(model::tarvelund_java::TarvelundJavaConfiguration()); },
         R"({"lastUsed": "", "name": "", "type": ""})"},
        {"TarvelundJavaConfiguration of a type",
         [] { return writeText(model::tarvelund_java::TarvelundJavaConfiguration("custom")); },
         R"({"lastUsed": "", "name": "", "type": "custom"})"},
        {"Resolution", [] { return writeText(model::tarvelund_java::Resolution()); },
         R"({"height": 0, "width": 0})"},
        {"AuthenticationDatabaseEntry",
         [] { return writeText(model::tarvelund_java::AuthenticationDatabaseEntry()); },
         R"({"properties": []})"},
        {"AuthenticationDatabaseProperty",
         [] { return writeText(model::tarvelund_java::AuthenticationDatabaseProperty()); },
         R"({"name": "", "profileId": "", "userId": "", "value": ""})"},
        {"SelectedUser of an account",
         [] { return writeText(model::tarvelund_java::SelectedUser("a1")); },
         R"({"account": "a1"})"},
        {"QuellmarSettings",
         [] { return writeText(model::tarvelund_quellmar::QuellmarSettings()); }, "{}"},
        {"LauncherSettings", [] { return writeText(LauncherSettings()); },
         R"({"channel": "release", "customChannels": [], "formatVersion": 0, "locale": "",
             "productLibraryDir": ""})"},
        {"SystemInfo", [] { return writeText(model::SystemInfo()); },
         R"({"appDir": "", "arch": "", "capabilities": {"clipboard": false, "fileDialogs": false},
             "languages": [], "name": "", "updateMethod": "", "version": "", "workDir": ""})"},
        {"Versions", [] { return writeText(model::Versions()); },
         R"({"availableChannels": [],
             "core": {"commit": "", "name": "", "time": "", "updateAvailable": false}})"},
        {"Versions with a bootstrap and an update found",
         [] {
             model::Versions versions;
             // Sets three things that the plain Versions row shows as absent or false.
             // upstreamVersion and bootstrap gain keys once they hold a value, while the commit,
             // name and time of core stay as empty strings.
             versions.core.updateAvailable = true;
             versions.core.upstreamVersion = "2.1.14000";
             // The three texts land in name, commit and time in that order; updateAvailable is not
             // an argument and stays false.
             versions.bootstrap = model::VersionInfo("1.0.7", "abc", "2020-03-01T10:00:00Z");
             return writeText(versions);
         },
         R"({"availableChannels": [],
             "bootstrap": {"commit": "abc", "name": "1.0.7", "time": "2020-03-01T10:00:00Z",
                           "updateAvailable": false},
             "core": {"commit": "", "name": "", "time": "", "updateAvailable": true,
                      "upstreamVersion": "2.1.14000"}})"},
        {"Credits", [] { return writeText(Credits()); }, R"({"libraries": []})"},
        {"CreditsLibrary", [] { return writeText(CreditsLibrary()); },
         R"({"license": "", "name": "", "url": "", "version": ""})"},
        {"VersionInfo from three texts",
         [] {
             return writeText(model::VersionInfo("2.1.13827", "0123abcd", "2020-04-09T06:21:55Z"));
         },
         R"({"commit": "0123abcd", "name": "2.1.13827", "time": "2020-04-09T06:21:55Z",
             "updateAvailable": false})"},
    };
    for (const Golden& golden : cases) {
        // EXPECT lets the loop go on after a mismatch, so one run reports all rows that differ,
        // each under its label.
        EXPECT_EQ(golden.write(), canonicalText(golden.json)) << golden.record;
    }
}

// Reads a whole profiles file, samples values of different kinds, then compares the complete text.
// The final comparison covers the members that are not sampled, because a value lost or altered in
// reading would change the written form.
TEST(FileRecords, ProfilesFileRoundTrips) {
    model::registerModelTypes();
    const std::string text = readFixture("launcher_profiles.json");
    JsonErrors errors;
    auto file = readText<LauncherProfilesFile>(text, errors);
    // Unknown keys count as errors too, so an empty list also means that the records know every
    // key in the fixture.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(file.settings.profileSorting, model::tarvelund_java::ConfigurationSortMode::ByName);
    EXPECT_EQ(file.updateStrategy, vashel::SelectionStrategy::CONTROLLED_EXPERIMENT);
    // Stops the test here on a wrong count, before the lookups with at(), which throw when a key
    // is missing.
    ASSERT_EQ(file.profiles.size(), 2u);
    const auto& modded = file.profiles.at("3f8a1c");
    // The bytes c3 a5 are the UTF-8 form of one letter. The escape ends before the s because s is
    // not a hex digit; a following letter from a to f would have been taken into it.
    EXPECT_EQ(modded.name, "Modded \xc3\xa5sen");
    EXPECT_EQ(modded.resolution->width, 1280u);
    EXPECT_EQ(modded.logConfigIsXML, true);
    // An optional member without a key in the file stays unset and does not become an empty
    // string.
    EXPECT_FALSE(file.profiles.at("latest-release").created);
    EXPECT_EQ(file.authenticationDatabase.at("5b2f0c8e1d7a4f3e9c6b8a7d5e4f3a2b")
                  .profiles.at("0f1e2d3c4b5a69788796a5b4c3d2e1f0")
                  .displayName,
              "Hollin");
    EXPECT_EQ(writeText(file), canonicalText(text));
}

TEST(FileRecords, SettingsFileRoundTrips) {
    model::registerModelTypes();
    const std::string text = readFixture("launcher_settings.json");
    JsonErrors errors;
    auto settings = readText<LauncherSettings>(text, errors);
    EXPECT_TRUE(errors.empty());
    // This value is above 9223372036854775807, the signed 64-bit maximum, so the id must be kept
    // as unsigned. It is also odd and far above 2^53, so a detour through double would round it
    // and fail the comparison.
    EXPECT_EQ(settings.deviceId, 18302628885633695743ull);
    EXPECT_EQ(settings.updateStrategy, vashel::SelectionStrategy::SNAPSHOTS);
    EXPECT_EQ(settings.quellmarSettings->channelId, "beta-7");
    EXPECT_EQ(writeText(settings), canonicalText(text));
}

// Covers sparse input: missing keys, null, empty containers and empty objects, and what remains of
// each of them after writing.
TEST(FileRecords, ProfilesFileReadingKeepsDefaultsAndDropsEmptyParts) {
    model::registerModelTypes();
    JsonErrors errors;
    auto empty = readText<LauncherProfilesFile>("{}", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(empty.settings.channel, "release");
    // An empty object must read as the same record that the default constructor gives, so a
    // missing key never resets a default such as the release channel.
    EXPECT_EQ(writeText(empty), writeText(LauncherProfilesFile()));

    // The input mixes the special cases: a lower-case enum name, a null, an empty list, and an
    // empty object as a map entry. None of them may raise an error.
    auto file = readText<LauncherProfilesFile>(
        R"({"selectedUser": {"account": "a1"}, "customChannels": [],
            "updateStrategy": "snapshots", "analyticsToken": null,
            "authenticationDatabase": {"a1": {}}, "profiles": {"p1": {"type": "custom"}}})",
        errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(file.selectedUser->profile);
    // An empty list still counts as present. That differs from a missing key, and the difference
    // survives writing, where customChannels comes out as [].
    ASSERT_TRUE(file.customChannels);
    EXPECT_TRUE(file.customChannels->empty());
    EXPECT_EQ(file.updateStrategy, vashel::SelectionStrategy::SNAPSHOTS);
    // A null reads as an unset optional without an error, and the key is then left out of the
    // written text.
    EXPECT_FALSE(file.analyticsToken);

    // Removes the one profile so that the map becomes empty. The expected text below has no
    // profiles key, which shows that an empty map is dropped, unlike the empty customChannels
    // list.
    file.profiles.erase("p1");
    const std::string written = writeText(file);
    // The settings part is spliced in from the writer's own output, so this test does not repeat
    // the defaults pinned by the golden table. Entry a1, read from {}, gains its default
    // properties list, and the strategy read as snapshots is written in its declared upper-case
    // spelling.
    EXPECT_EQ(written, canonicalText(R"({
        "authenticationDatabase": {"a1": {"properties": []}},
        "clientToken": "", "customChannels": [],
        "launcherVersion": {"format": 21, "name": "", "profilesFormat": 2},
        "selectedUser": {"account": "a1"},
        "settings": )" + writeText(file.settings) +
                                     R"(,
        "updateStrategy": "SNAPSHOTS"})"));
}

TEST(FileRecords, SettingsFileOptionalRecords) {
    model::registerModelTypes();
    JsonErrors errors;
    // A nested optional record comes into being when its key is present; members not named inside
    // it remain unset, and the outer defaults are untouched.
    auto devBuild =
        readText<LauncherSettings>(R"({"quellmarSettings": {"useDevBuild": true}})", errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(devBuild.quellmarSettings->useDevBuild, true);
    EXPECT_FALSE(devBuild.quellmarSettings->channelId);
    EXPECT_EQ(devBuild.channel, "release");

    // Even an empty object creates the nested record, and it is written back as {}. Default
    // settings have no such key, so the two states stay distinct on disk.
    auto bare = readText<LauncherSettings>(R"({"quellmarSettings": {}})", errors);
    ASSERT_TRUE(bare.quellmarSettings);
    EXPECT_EQ(writeText(bare), canonicalText(R"({"channel": "release", "customChannels": [],
        "formatVersion": 0, "locale": "", "productLibraryDir": "", "quellmarSettings": {}})"));

    // The number is 2^64, one more than an unsigned 64-bit integer can hold. It must be reported
    // as out of range and not wrap to 0. The returned record is ignored because the error is what
    // matters here.
    readText<LauncherSettings>(R"({"deviceId": 18446744073709551616})", errors);
    EXPECT_TRUE(hasError(errors, ".deviceId", "Value out of range"));
}

}  // namespace
