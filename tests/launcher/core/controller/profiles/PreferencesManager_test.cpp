/*
 * Drives a PreferencesManager against a folder on disk and checks the file it writes, the records
 * it leaves in the model data stores and the lines it logs. A test puts down a starting file or
 * none, then calls makeManager, which loads the file and, where defaults had to be added, saves
 * before it returns. Later changes go through a store accessor and are saved after a delay, or
 * when the manager is destroyed. The stores outlive the manager, so the tests that loop over
 * several files clear them between turns.
 */
#include "launcher/core/controller/PreferencesManager.h"

#include "common/src/utils/filesystem/posix_filesystem_Posix.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/Versions.h"
#include "tests/launcher/core/controller/profiles/ProfilesTestSupport.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace profiles_test;
namespace tj = model::tarvelund_java;
using ProfilesAccess = ModelDataStore<tj::LauncherProfilesFile>::Accessor;
using namespace std::chrono_literals;

// The real filesystem, counting the renames over the profiles file and
// refusing them on request.
class CountingFilesystem : public vantor::filesystem::posix_filesystem {
public:
    // Only renames onto the profiles file are counted. A refused one returns before the increment,
    // so the counter holds the renames passed on to the real filesystem. The refusal is reported
    // as the error_code overload reports a failure: ec is set and false is returned.
    bool rename(const vantor::filesystem::path& from, const vantor::filesystem::path& to,
                std::error_code& ec) override {
        if (to.filename() == controller::PreferencesManager::kProfilesFileName) {
            if (refuseRenames) {
                ec = std::make_error_code(std::errc::permission_denied);
                return false;
            }
            ++renames;
        }
        return posix_filesystem::rename(from, to, ec);
    }

    // Atomic because the test thread reads and sets these while a delayed save may be renaming on
    // another thread.
    std::atomic<int> renames{0};
    std::atomic<bool> refuseRenames{false};
};

class PreferencesManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::registerModelTypes();
        folder = freshFolder("profiles");
        events.start();
    }

    void TearDown() override {
        // The order matters. Destroying the manager can still write a pending change into the
        // folder, and the manager was built on the event thread, so it has to go before either of
        // them.
        manager.reset();
        events.stop();
        std::filesystem::remove_all(folder);
    }

    // The default delay of a minute keeps timed saves out of a test, so what the file holds comes
    // from the start-up or the teardown. Reset a live manager before calling this again: the
    // assignment builds the new one before it destroys the old one, and both would work on the
    // same file.
    void makeManager(std::chrono::milliseconds saveDelay = 60s,
                     std::optional<std::string> configurationId = std::nullopt) {
        controller::PreferencesManagerSettings settings;
        settings.saveDelay = saveDelay;
        manager = std::make_unique<controller::PreferencesManager>(
            filesystem, events, vantor::filesystem::path::from_native(folder.string()),
            configurations, configurationId, settings);
    }

    std::filesystem::path profilesFile() const { return folder / "launcher_profiles.json"; }

    // A missing file reads as empty text, which does not parse and so fails the test. The check is
    // an EXPECT because ASSERT cannot be used in a function that returns a value.
    Json::Value fileJson() const {
        Json::Value json;
        std::istringstream in(readFile(profilesFile()));
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, nullptr));
        return json;
    }

    // Waits until the file satisfies the condition, for at most ten seconds.
    template <typename Condition>
    bool waitForFile(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Existence is checked first because fileJson would record a failure for a missing
            // file. Reading while a save runs is fine, since the new content arrives by a rename
            // and not by writing in place.
            if (std::filesystem::exists(profilesFile()) && condition(fileJson())) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The manager is declared last and so destroyed first, before the filesystem, event thread and
    // configuration store it was given.
    std::filesystem::path folder;
    CountingFilesystem filesystem;
    EventThread events;
    controller::ConfigurationStore configurations;
    std::unique_ptr<controller::PreferencesManager> manager;
};

// Exactly three fractional digits, as in 2020-01-01T00:00:00.000Z. Placeholders such as "a" or "x"
// do not match, so a match shows that the manager set the time.
const std::regex kMillisecondTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

TEST_F(PreferencesManagerTest, NoFileWritesTheDefaultsOwnerOnly) {
    makeManager();
    const auto json = fileJson();
    const auto& profiles = json["profiles"];
    ASSERT_EQ(profiles.size(), 2u);
    // A release configuration adds 1 and a snapshot one adds 10, so 11 means one of each. Two
    // releases would give 2 and two snapshots 20.
    int seen = 0;
    for (const auto& id : profiles.getMemberNames()) {
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
        const auto& configuration = profiles[id];
        if (configuration["type"] == "latest-release") {
            EXPECT_EQ(configuration["icon"], "Meadow");
            EXPECT_EQ(configuration["lastVersionId"], "latest-release");
            // The release default is dated one day after the snapshot default, which makes it the
            // more recently used of the two.
            EXPECT_EQ(configuration["created"], "1970-01-02T00:00:00.000Z");
            EXPECT_EQ(configuration["lastUsed"], "1970-01-02T00:00:00.000Z");
            ++seen;
        } else {
            EXPECT_EQ(configuration["type"], "latest-snapshot");
            EXPECT_EQ(configuration["icon"], "Workbench");
            EXPECT_EQ(configuration["created"], "1970-01-01T00:00:00.000Z");
            EXPECT_EQ(configuration["lastUsed"], "1970-01-01T00:00:00.000Z");
            seen += 10;
        }
    }
    EXPECT_EQ(seen, 11);
    EXPECT_FALSE(json["settings"]["locale"].asString().empty());
    EXPECT_EQ(json["launcherVersion"]["profilesFormat"], 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "launcher_profiles_tmp.json"));

    struct stat status {};
    ASSERT_EQ(::stat(profilesFile().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the file holds access tokens";

    // Parsing would hide the layout of the text, so the final newline, the two-space indent and
    // the spaces around the colon are checked on the raw text.
    const std::string text = readFile(profilesFile());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n  \"launcherVersion\" : "), std::string::npos) << text;
}

TEST_F(PreferencesManagerTest, StartUpCompletesWhatTheFileLacks) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const tj::LauncherProfilesFile&, const model::Versions&)> check;
    };
    // The checks below capture this by reference, so it has to be declared before the table and
    // outlive it.
    const auto countType = [](const tj::LauncherProfilesFile& record, const std::string& type) {
        int count = 0;
        for (const auto& [id, configuration] : record.profiles) {
            count += configuration.type == type ? 1 : 0;
        }
        return count;
    };
    const Case cases[] = {
        {"snapshot only",
         R"({"settings": {"locale": "de-de"}, "profiles": {"s": {"type": "latest-snapshot",
             "icon": "Chest", "lastUsed": "2020-01-01T00:00:00.000Z"}}})",
         [&](const tj::LauncherProfilesFile& record, const model::Versions&) {
             // The icon "Chest" is replaced by the one that belongs to the type, the missing
             // version id is filled in from the type, and a release configuration is added, which
             // makes two. The locale from the file stays.
             EXPECT_EQ(record.profiles.at("s").icon, "Workbench");
             EXPECT_EQ(record.profiles.at("s").lastVersionId, "latest-snapshot");
             EXPECT_EQ(record.profiles.size(), 2u);
             EXPECT_EQ(countType(record, "latest-release"), 1);
             EXPECT_EQ(record.settings.locale, "de-de");
         }},
        {"other latest kind", R"({"profiles": {"n": {"type": "latest-nightly", "lastUsed": "x"}}})",
         [&](const tj::LauncherProfilesFile& record, const model::Versions&) {
             // A "latest-" type other than the two defaults still gets the Workbench icon, but it
             // stands in for neither of them, so both are added.
             EXPECT_EQ(record.profiles.at("n").icon, "Workbench");
             EXPECT_EQ(countType(record, "latest-release"), 1);
             EXPECT_EQ(countType(record, "latest-snapshot"), 1);
             EXPECT_FALSE(record.settings.locale.empty());
         }},
        {"channel in other case", R"({"settings": {"channel": "BETA"}})",
         [&](const tj::LauncherProfilesFile& record, const model::Versions& versions) {
             // "BETA" is matched to the built-in "beta" regardless of case, so no custom channel
             // is recorded for it.
             EXPECT_FALSE(record.customChannels);
             EXPECT_EQ(versions.availableChannels, (std::vector<std::string>{"release", "beta"}));
         }},
        {"custom channel",
         R"({"settings": {"channel": "nightly"}, "customChannels": ["nightly", "x"]})",
         [&](const tj::LauncherProfilesFile& record, const model::Versions& versions) {
             // The chosen channel is already listed, so it is not added a second time. Custom
             // channels follow the built-in ones in the order of the file.
             EXPECT_EQ(record.customChannels, (std::vector<std::string>{"nightly", "x"}));
             EXPECT_EQ(versions.availableChannels,
                       (std::vector<std::string>{"release", "beta", "nightly", "x"}));
         }},
        {"new custom channel", R"({"settings": {"channel": "nightly"}})",
         [&](const tj::LauncherProfilesFile& record, const model::Versions& versions) {
             // A chosen channel that is in neither list becomes a custom channel.
             EXPECT_EQ(record.customChannels, (std::vector<std::string>{"nightly"}));
             EXPECT_EQ(versions.availableChannels.back(), "nightly");
         }},
        {"empty last use", R"({"profiles": {"c": {"type": "custom", "name": "C"}}})",
         [&](const tj::LauncherProfilesFile& record, const model::Versions&) {
             EXPECT_TRUE(std::regex_match(record.profiles.at("c").lastUsed, kMillisecondTime))
                 << record.profiles.at("c").lastUsed;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(profilesFile(), c.file);
        makeManager();
        {
            // The accessors end with this block, so the test holds neither store while the manager
            // is torn down.
            ProfilesAccess profiles;
            ModelDataStore<model::Versions>::Accessor versions;
            c.check(profiles.read(), versions.read());
        }
        manager.reset();
        // Cleared only once the manager is gone, so that the clearing is not saved as a change.
        // Without it, the profiles and channels of one case would still be there in the next.
        ProfilesAccess profiles;
        profiles.write() = tj::LauncherProfilesFile();
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write() = model::Versions();
    }
}

TEST_F(PreferencesManagerTest, BothFixtureLayoutsLoadAndSaveAsTheCurrentOne) {
    for (const char* name : {"launcher_profiles.json", "launcher_profiles_format1.json"}) {
        SCOPED_TRACE(name);
        // The second turn finds the file saved by the first, and copy_file would fail on it
        // without overwrite_existing.
        std::filesystem::copy_file(std::filesystem::path(PROFILES_TEST_DATA_DIR) / name,
                                   profilesFile(),
                                   std::filesystem::copy_options::overwrite_existing);
        makeManager();
        // Both lack a default configuration, so the start-up saves.
        const auto json = fileJson();
        EXPECT_EQ(json["launcherVersion"]["profilesFormat"], 2);
        EXPECT_EQ(json["clientToken"], "7c1f9a2e-3b4d-4e5f-8a6b-9c0d1e2f3a4b");
        EXPECT_TRUE(json["authenticationDatabase"].isMember("5b2f0c8e1d7a4f3e9c6b8a7d5e4f3a2b"));
        EXPECT_FALSE(json.isMember("selectedProfile"));
        EXPECT_FALSE(std::filesystem::exists(folder / "launcher_profiles.json.unreadable-1"))
            << "a file read whole is not kept";
        manager.reset();
        ProfilesAccess profiles;
        profiles.write() = tj::LauncherProfilesFile();
    }
}

TEST_F(PreferencesManagerTest, TheChosenConfigurationIsMarkedUsedWithoutASave) {
    // The file has a locale and both default configurations, so the start-up has nothing to add
    // and no reason to save. The times "a" and "b" are not valid ones, so a proper time on "s" can
    // only be the new mark.
    const std::string text =
        R"({"settings": {"locale": "en-us"}, "profiles": {
            "r": {"type": "latest-release", "lastVersionId": "latest-release", "lastUsed": "a"},
            "s": {"type": "latest-snapshot", "lastVersionId": "latest-snapshot", "lastUsed": "b"}}})";
    writeFile(profilesFile(), text);
    makeManager(60s, "s");
    {
        ProfilesAccess profiles;
        EXPECT_TRUE(std::regex_match(profiles.read().profiles.at("s").lastUsed, kMillisecondTime));
    }
    EXPECT_EQ(readFile(profilesFile()), text) << "the file changes only with the next save";
    manager.reset();

    // Started after the first manager is gone, so the message comes from the second. An unknown id
    // is logged and the manager is still built.
    LogCapture log;
    makeManager(60s, "missing");
    EXPECT_TRUE(log.contains("Unable to find configuration missing"));
}

TEST_F(PreferencesManagerTest, ABurstOfChangesIsSavedOnce) {
    makeManager(300ms);
    // The start-up already saved the defaults, so the test counts from here. The ten writes take
    // far less than the 300 ms delay and share one save, which holds the last token.
    const int startUpSaves = filesystem.renames;
    for (int i = 0; i < 10; ++i) {
        ProfilesAccess profiles;
        profiles.write().clientToken = "token-" + std::to_string(i);
    }
    ASSERT_TRUE(
        waitForFile([](const Json::Value& json) { return json["clientToken"] == "token-9"; }));
    EXPECT_EQ(filesystem.renames - startUpSaves, 1);
    manager.reset();
    EXPECT_EQ(filesystem.renames - startUpSaves, 1) << "nothing was left to write at teardown";
}

TEST_F(PreferencesManagerTest, APendingChangeIsWrittenAtTeardown) {
    // No timed save can come within the minute, so only the teardown can have written "late".
    makeManager(60s);
    {
        ProfilesAccess profiles;
        profiles.write().clientToken = "late";
    }
    manager.reset();
    EXPECT_EQ(fileJson()["clientToken"], "late");
}

TEST_F(PreferencesManagerTest, AFailedRenameKeepsTheOldFileAndIsRetriedWithTheNextChange) {
    makeManager(50ms);
    const std::string before = readFile(profilesFile());
    // Set after the start-up, whose own save needs the rename to succeed and provides the old file
    // to compare with.
    filesystem.refuseRenames = true;
    LogCapture log;
    {
        ProfilesAccess profiles;
        profiles.write().clientToken = "first";
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The log is polled because the file is expected not to change. The loop also ends at the
    // deadline, so the message is asserted again below.
    while (!log.contains("Couldn't rename new preference file from ") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(log.contains("Couldn't rename new preference file from "));
    EXPECT_EQ(readFile(profilesFile()), before);

    filesystem.refuseRenames = false;
    {
        ProfilesAccess profiles;
        profiles.write().clientToken = "second";
    }
    EXPECT_TRUE(
        waitForFile([](const Json::Value& json) { return json["clientToken"] == "second"; }));
}

TEST_F(PreferencesManagerTest, AnUnreadableFileIsKeptBeforeItIsReplaced) {
    // The text ends in a parenthesis instead of a brace, so it does not parse.
    const std::string broken = R"({"clientToken": "lost" )";
    writeFile(profilesFile(), broken);
    LogCapture log;
    makeManager();
    EXPECT_TRUE(log.contains("Failed to parse preferences"));
    // The defaults were added, so the start-up saved, after keeping the file.
    EXPECT_EQ(readFile(folder / "launcher_profiles.json.unreadable-1"), broken);
    EXPECT_EQ(fileJson()["profiles"].size(), 2u);
    // The teardown is another point where a save could keep a second copy, so the check comes
    // after it.
    manager.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / "launcher_profiles.json.unreadable-2"))
        << "kept once";
}

// Each parameter value runs as a test of its own, with its own folder and manager.
class RefusedProfilesTextTest : public PreferencesManagerTest,
                                public ::testing::WithParamInterface<std::string> {};

TEST_P(RefusedProfilesTextTest, IsKeptAsItIsAndTheDefaultsStart) {
    writeFile(profilesFile(), GetParam());
    LogCapture log;
    makeManager();
    EXPECT_TRUE(log.contains("Failed to parse preferences"));
    EXPECT_EQ(readFile(folder / "launcher_profiles.json.unreadable-1"), GetParam());
    EXPECT_EQ(fileJson()["profiles"].size(), 2u) << "the defaults";
}

// The second text is balanced JSON with arrays nested a thousand deep where the profiles object
// belongs. It has to be refused and kept like any other unreadable text.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedProfilesTextTest,
    ::testing::Values(
        // Written back, both keys would become "\ufffd": one profile would be lost.
        std::string(R"({"profiles": {"\udfaa": {"name": "a"}, "\udfab": {"name": "b"}}})"),
        R"({"profiles": )" + std::string(1000, '[') + std::string(1000, ']') + "}"));

TEST_F(PreferencesManagerTest, AFileThatCannotBeReadIsNotOverwrittenAtStartUp) {
    // Unlike removed permission bits, a folder cannot be read as a file even by root. With no
    // content to copy aside, the start-up must leave the path alone, whereas text that merely
    // fails to parse is kept and then replaced.
    std::filesystem::create_directories(profilesFile());  // reading a folder fails
    LogCapture log;
    makeManager();
    EXPECT_TRUE(log.contains("Error reading config file "));
    ProfilesAccess profiles;
    EXPECT_TRUE(profiles.read().profiles.empty()) << "no defaults are added";
    EXPECT_TRUE(std::filesystem::is_directory(profilesFile()));
}

}  // namespace
