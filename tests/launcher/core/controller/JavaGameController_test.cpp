/*
 * Checks how a game configuration becomes a launch: its version is looked up, the chain of parent
 * versions is merged, rules are applied for a given system, and placeholders are filled from the
 * user, settings and folders. The two chain tests serve versions over a test service, download the
 * missing parents, then compare the merged result for Windows and Linux. The last test fills the
 * version store by hand and checks the text of each failure. The manager must be started, and the
 * folders set, before the game controller is built.
 */
#include "launcher/core/controller/JavaGameController.h"

#include "tests/launcher/core/controller/VersionServiceFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using controller::JavaGameController;
using controller::ResolvedLaunch;
using model::tarvelund_java::ArgumentEntry;
using model::tarvelund_java::GameVersionInfo;
using model::tarvelund_java::GameVersions;
using model::tarvelund_java::GameVersionStatus;
using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::TarvelundJavaConfiguration;
using Values = std::vector<std::vector<std::string>>;
namespace fs = vantor::filesystem;

// The system is passed in rather than detected, so both chain tests give the same results on
// whatever machine runs them.
const launch::SystemIdentity windows10{"windows", "10.0", "x86_64"};
const launch::SystemIdentity linux64{"linux", "6.1", "x86_64"};

// Root of the chain. It carries what the children leave out (assets, downloads, logging) and
// entries that depend on the system or on a feature, so the merge and the rules can be seen apart.
const std::string versionA = R"({
  "id": "A", "type": "release", "releaseTime": "2026-01-01T00:00:00Z", "mainClass": "a.Main",
  "assets": "5",
  "assetIndex": {"id": "5", "sha1": "0123456789abcdef0123456789abcdef01234567", "size": 10,
                 "url": "https://assets.invalid/5.json", "totalSize": 100},
  "downloads": {"client": {"sha1": "1111111111111111111111111111111111111111", "size": 1,
                           "url": "https://files.invalid/client.jar"}},
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
                         "file": {"id": "client-1.xml", "sha1": "2222222222222222222222222222222222222222",
                                  "size": 5, "url": "https://files.invalid/client-1.xml"}}},
  "arguments": {
    "game": ["--username", "${auth_player_name}",
             {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
              "value": ["--width", "${resolution_width}", "--height", "${resolution_height}"]}],
    "jvm": [{"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-XX:HeapDumpPath=x"},
            {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["-Dlinux=1"]},
            "-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]
  },
  "libraries": [
    {"name": "org.lwjgl:lwjgl:3.0", "natives": {"windows": "natives-windows-${arch}", "linux": "natives-linux"}},
    {"name": "org.win:only:1", "rules": [{"action": "allow", "os": {"name": "windows"}}]},
    {"name": "org.common:lib:1"}
  ]
})";
// The middle link adds one game argument and one library. Its parent is named only in this file,
// not in its manifest entry.
const std::string versionB = R"({"id": "B", "type": "release", "inheritsFrom": "A",
  "releaseTime": "2026-02-01T00:00:00Z", "mainClass": "b.Main",
  "arguments": {"game": ["--fromB"]}, "libraries": [{"name": "b:lib:1"}]})";
// The leaf adds a JVM argument but no game arguments, so B's must come through unchanged.
const std::string versionC = R"({"id": "C", "type": "modified", "inheritsFrom": "B",
  "releaseTime": "2026-03-01T00:00:00Z", "mainClass": "c.Main",
  "arguments": {"jvm": ["-Dc=1"]}, "libraries": [{"name": "c:lib:1"}]})";
// Has no parent and is no parent, so fetching it does not touch the chain.
const std::string versionD = R"({"id": "D", "type": "release",
  "releaseTime": "2026-04-01T00:00:00Z", "mainClass": "d.Main", "libraries": [{"name": "d:lib:1"}]})";

// Keeps each entry's values grouped, so a test can tell one entry of four values from four entries
// of one.
Values valuesOf(const std::vector<ArgumentEntry>& entries) {
    Values values;
    for (const auto& entry : entries) {
        values.push_back(entry.value);
    }
    return values;
}

// Joins the natives classifier on with "@", as in "org.lwjgl:lwjgl:3.0@natives-linux", so one list
// checks order, filtering and the chosen natives.
std::vector<std::string> libraryNames(const ResolvedLaunch& launch) {
    std::vector<std::string> names;
    for (const auto& library : launch.launchConfiguration.libraries) {
        names.push_back(library.name +
                        (library.nativesClassifier.empty() ? "" : "@" + library.nativesClassifier));
    }
    return names;
}

// Holds only what a manifest lists: no parent, libraries or arguments. A version known by this
// alone has nothing more to give to a merge.
std::string manifestEntry(const std::string& id, const std::string& url) {
    return "{\"id\": \"" + id + "\", \"type\": \"release\", \"time\": \"2026-01-01T00:00:00Z\", " +
           "\"releaseTime\": \"2026-01-01T00:00:00Z\", \"url\": \"" + url + "\"}";
}

class JavaGameControllerTest : public testing_support::VersionServiceTest {
protected:
    // Replaces the controller under test. It dereferences the manager and hands over both
    // directories, so start the manager and set the directories before calling it.
    JavaGameController& games(const launch::SystemIdentity& system) {
        games_ =
            std::make_unique<JavaGameController>(*manager, vantor::filesystem::default_filesystem(),
                                                 gameWorkDirectory, lockDirectory, system);
        return *games_;
    }

    // An existing configuration with the same id is overwritten.
    void addConfiguration(const std::string& id, TarvelundJavaConfiguration configuration) {
        ModelDataStore<LauncherProfilesFile>::Accessor profiles;
        profiles.write().profiles[id] = std::move(configuration);
    }

    // Turns the two callbacks into one string: "ok", or "error:" and the text. The callbacks hold
    // the local outcome by reference, so the wait also keeps it alive until one of them has
    // reported.
    std::string download(const std::string& id) {
        testing_support::Outcome outcome;
        games_->downloadConfiguration(
            id, [&] { outcome.promise.set_value("ok"); },
            [&](const std::string& error) { outcome.promise.set_value("error:" + error); });
        return outcome.wait();
    }

    // Only resolves and starts nothing; "launched" merely stands for a launch that resolved
    // without an error.
    std::string launchError(const std::string& id) {
        auto resolved = games_->resolveLaunch(id);
        if (auto* error = std::get_if<std::string>(&resolved)) {
            return *error;
        }
        return "launched";
    }

    // C is installed; its parents only come from the service. The latest
    // release is a version off the chain: the manager fetches the latest
    // release's file on its own, which would make a parent known by its file
    // at a moment of its choosing. Waiting for that file leaves nothing in
    // flight.
    void serveChain() {
        installVersion("C", versionC);
        serveManifest("{\"latest\": {\"release\": \"D\"}, \"versions\": [" +
                      manifestEntry("A", publishVersion("A", versionA)) + ", " +
                      manifestEntry("B", publishVersion("B", versionB)) + ", " +
                      manifestEntry("D", publishVersion("D", versionD)) + "]}");
        startManager();
        // The ASSERT macros return from the function they stand in, which is why this helper
        // returns void.
        ASSERT_TRUE(waitForManifest("release", "D"));
        ASSERT_TRUE(testing_support::waitForVersions([](const GameVersions& versions) {
            const auto found = versions.versions.find("D");
            return found != versions.versions.end() &&
                   found->second.status == GameVersionStatus::Ready;
        }));
    }

    fs::path gameWorkDirectory;
    // Left empty unless a test sets it; only the Windows test does.
    std::optional<fs::path> lockDirectory;
    std::unique_ptr<JavaGameController> games_;
};

TEST_F(JavaGameControllerTest, ResolvesTheChainForWindows) {
    serveChain();
    // Sets a name, resolution and Java arguments of its own; the Linux test leaves the resolution
    // and Java arguments alone to show the defaults.
    TarvelundJavaConfiguration modded = configuration("custom", "C");
    modded.name = "Modded";
    modded.resolution = model::tarvelund_java::Resolution{{}, 800, 600};
    modded.javaArgs = "-Xmx1G -Dq=\"x y\"";
    addConfiguration("modded", modded);
    {
        ModelDataStore<LauncherProfilesFile>::Accessor profiles;
        profiles.write().settings.locale = "en-GB";
        ModelDataStore<model::tarvelund_java::Users>::Accessor users;
        auto& user = users.write().userMap["u1"];
        // The ids must agree: the selected user id is the map key "u1", and the selected profile
        // id is the "p1" of its one profile. The expected placeholders are taken from this pair.
        user.accessToken = "tok";
        user.userProfiles = {{{}, "p1", "Alex"}};
        user.selectedProfileId = "p1";
        user.userData.username = "alex@example.org";
        users.write().selectedUserId = "u1";
        users.write().offline = false;
    }
    // Windows paths are built explicitly, so the backslashes in the expected values do not depend
    // on the host.
    gameWorkDirectory = fs::path::from_windows("C:\\Games\\TV");
    lockDirectory = fs::path::from_windows("C:\\Locks");
    games(windows10);

    // Parents known only from the manifest merge with the few fields they have.
    auto early = games_->resolveLaunch("modded");
    ASSERT_TRUE(std::holds_alternative<ResolvedLaunch>(early));
    EXPECT_EQ(libraryNames(std::get<ResolvedLaunch>(early)), std::vector<std::string>{"c:lib:1"});
    // A can be found only through B's file, so the download has to read each fetched version
    // before it knows the next parent.
    EXPECT_EQ(download("modded"), "ok");
    EXPECT_EQ(readInstalled("A"), versionA);

    std::vector<ResolvedLaunch> launched;
    games_->setLaunchGameCallback([&](const TarvelundJavaConfiguration& configuration,
                                      const model::tarvelund_java::JavaLaunchConfiguration& launch,
                                      const std::unordered_map<std::string, std::string>& map) {
        launched.push_back({configuration, launch, map});
    });
    std::vector<std::string> events;
    games_->launch(
        "modded", [&] { events.push_back("launched after " + std::to_string(launched.size())); },
        [&](const std::string& error) { events.push_back("error " + error); });
    // The count in the text proves the order: the launch callback had already stored its one entry
    // when success was reported. Checking straight after the call also shows that both ran before
    // launch returned.
    ASSERT_EQ(events, std::vector<std::string>{"launched after 1"});
    const ResolvedLaunch& launch = launched.front();
    const auto& merged = launch.launchConfiguration;

    // The leaf wins where it has a value of its own, as with the main class and id. Assets,
    // logging and downloads are missing from C and B, so they come from A.
    EXPECT_EQ(merged.mainClass, "c.Main");
    EXPECT_EQ(merged.id, "C");
    EXPECT_EQ(merged.assets, "5");
    ASSERT_TRUE(merged.assetIndex);
    EXPECT_EQ(merged.assetIndex->url, "https://assets.invalid/5.json");
    ASSERT_TRUE(merged.logging);
    EXPECT_EQ(merged.logging->at("client").file->id, "client-1.xml");
    EXPECT_EQ(merged.downloads->at("client").size, 1u);
    // Libraries run from child to parent, C, B, then A, while arguments run from parent to child.
    // On x86_64 the "${arch}" in the natives name becomes 64, and the Windows-only library passes
    // its rule.
    EXPECT_EQ(
        libraryNames(launch),
        (std::vector<std::string>{"c:lib:1", "b:lib:1", "org.lwjgl:lwjgl:3.0@natives-windows-64",
                                  "org.win:only:1", "org.common:lib:1"}));
    // The resolution entry survives because the configuration sets 800 by 600, which turns on
    // has_custom_resolution. It sits before "--fromB" because A's arguments come first.
    EXPECT_EQ(valuesOf(merged.arguments.game),
              (Values{{"--username"},
                      {"${auth_player_name}"},
                      {"--width", "${resolution_width}", "--height", "${resolution_height}"},
                      {"--fromB"}}));
    // A's Linux entry is dropped, C's "-Dc=1" follows A's, and the configuration's own arguments
    // come last. Quotes group a value and are then removed, so -Dq="x y" becomes the single
    // argument "-Dq=x y".
    EXPECT_EQ(valuesOf(merged.arguments.jvm), (Values{{"-XX:HeapDumpPath=x"},
                                                      {"-Djava.library.path=${natives_directory}"},
                                                      {"-cp"},
                                                      {"${classpath}"},
                                                      {"-Dc=1"},
                                                      {"-Xmx1G"},
                                                      {"-Dq=x y"}}));
    // The session is built from the token and the profile id, giving "token:tok:p1". The version
    // type is that of C, not of its release parents, and the assets path ends in the index id
    // inherited from A.
    const launch::PlaceholderMap expected = {
        {"user_type", "vantor"},
        {"auth_player_name", "Alex"},
        {"auth_uuid", "p1"},
        {"auth_access_token", "tok"},
        {"profile_name", "Modded"},
        {"version_name", "C"},
        {"assets_index_name", "5"},
        {"user_properties_map", "[]"},
        {"user_properties", "{}"},
        {"game_directory", "."},
        {"game_assets", "C:\\Games\\TV\\assets\\virtual\\5"},
        {"assets_root", "C:\\Games\\TV\\assets"},
        {"version_type", "modified"},
        {"resolution_width", "800"},
        {"resolution_height", "600"},
        {"language", "en-GB"},
        {"auth_session", "token:tok:p1"},
    };
    EXPECT_EQ(launch.placeholders, expected);
}

TEST_F(JavaGameControllerTest, ResolvesTheChainForLinux) {
    serveChain();
    addConfiguration("plain", configuration("custom", "C"));
    {
        ModelDataStore<model::Constants>::Accessor constants;
        // The configuration brings no Java arguments, so these defaults are split at the space and
        // added at the end of the JVM list.
        constants.write().defaultJVMArguments = "-Xmx2G -XX:+UseG1GC";
    }
    gameWorkDirectory = workDirectory;
    games(linux64);
    EXPECT_EQ(download("plain"), "ok");

    auto resolved = games_->resolveLaunch("plain");
    // The message is evaluated only if the check fails, so std::get reads the string only when the
    // result holds one.
    ASSERT_TRUE(std::holds_alternative<ResolvedLaunch>(resolved))
        << std::get<std::string>(resolved);
    const auto& launch = std::get<ResolvedLaunch>(resolved);
    EXPECT_EQ(libraryNames(launch),
              (std::vector<std::string>{"c:lib:1", "b:lib:1", "org.lwjgl:lwjgl:3.0@natives-linux",
                                        "org.common:lib:1"}));
    // No resolution is configured, so the whole width and height entry is gone. The placeholders
    // below still carry 854 and 480.
    EXPECT_EQ(valuesOf(launch.launchConfiguration.arguments.game),
              (Values{{"--username"}, {"${auth_player_name}"}, {"--fromB"}}));
    EXPECT_EQ(valuesOf(launch.launchConfiguration.arguments.jvm),
              (Values{{"-Dlinux=1"},
                      {"-Djava.library.path=${natives_directory}"},
                      {"-cp"},
                      {"${classpath}"},
                      {"-Dc=1"},
                      {"-Xmx2G"},
                      {"-XX:+UseG1GC"}}));
    const std::string work = workFolder_.string();
    // With no user set up the id cannot be known beforehand. Its form is checked as 32 lowercase
    // hex digits, then the same value goes into the expected map so the rest can be compared
    // exactly.
    const std::string uuid = launch.placeholders.at("auth_uuid");
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-f]{32}")));
    const launch::PlaceholderMap expected = {
        {"user_type", "legacy"},
        {"auth_player_name", "Player"},
        {"auth_uuid", uuid},
        {"auth_access_token", ""},
        {"profile_name", "Config custom"},
        {"version_name", "C"},
        {"assets_index_name", "5"},
        {"user_properties_map", "[]"},
        {"user_properties", "{}"},
        {"game_directory", work},
        {"game_assets", work + "/assets/virtual/5"},
        {"assets_root", work + "/assets"},
        {"version_type", "modified"},
        {"resolution_width", "854"},
        {"resolution_height", "480"},
        {"language", ""},
        {"auth_session", "-"},
    };
    EXPECT_EQ(launch.placeholders, expected);
}

TEST_F(JavaGameControllerTest, EachFailureGivesItsText) {
    // With no manifest to load, the versions in play are the ones written to the store below.
    service.serveStatus("/tv/game/version_manifest.json", 404);
    service.serveStatus("/files/gone.json", 404);
    startManager();
    // Builds a version marked Ready, with no parent and no minimum launcher version unless the
    // caller gives them.
    auto version = [](const std::string& id, std::optional<std::string> parent,
                      std::int32_t minimum = 0) {
        GameVersionInfo info;
        info.id = id;
        info.type = "release";
        info.inheritsFrom = std::move(parent);
        info.minimumLauncherVersion = minimum;
        info.status = GameVersionStatus::Ready;
        return info;
    };
    {
        ModelDataStore<GameVersions>::Accessor access;
        auto& store = access.write();
        // X and Y name each other as parent, so following the chain would never end without a
        // check for repeats.
        store.versions["X"] = version("X", "Y");
        store.versions["Y"] = version("Y", "X");
        // 21 is accepted and 22 refused, which pins the limit from both sides.
        store.versions["old"] = version("old", std::nullopt, 21);
        store.versions["new"] = version("new", "newParent");
        // The high minimum sits on the parent while the child has 0, so the check must cover the
        // whole chain.
        store.versions["newParent"] = version("newParent", std::nullopt, 22);
        store.versions["orphan"] = version("orphan", "nowhere");
        store.versions["windowsOnly"] = version("windowsOnly", std::nullopt);
        // The rule is on the version itself, not on a library, so on Linux it stops the launch
        // rather than dropping one entry.
        store.versions["windowsOnly"].rules.emplace_back().os.name = "windows";
        store.versions["remote"] = version("remote", std::nullopt);
        // Being out of date makes a download ask for the url, which answers 404.
        store.versions["remote"].status = GameVersionStatus::OutOfDate;
        store.versions["remote"].url = service.httpsUrl("/files/gone.json");
        store.versions["rel"] = version("rel", std::nullopt);
        store.versions["snap"] = version("snap", std::nullopt);
        // Two different targets, so a test can tell which alias was followed.
        store.latest = {{"release", "rel"}, {"snapshot", "snap"}};
    }
    // The id serves both as the configuration's key and as the label printed when a case fails.
    struct Case {
        std::string id;
        TarvelundJavaConfiguration configuration;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"beta", configuration("latest-beta", "rel"), "Invalid version type"},
        {"none", configuration("release", std::nullopt), "No such configuration"},
        {"ghost", configuration("custom", "ghost"), "No such version"},
        {"cycle", configuration("custom", "X"), "start.warning.circular_dependency"},
        {"old", configuration("custom", "old"), "launched"},
        {"new", configuration("custom", "new"), "start.warning.launcher_is_old"},
        {"orphan", configuration("custom", "orphan"), "start.warning.unknown_parent"},
        {"rules", configuration("custom", "windowsOnly"), "game_starter.will_not_work.description"},
        {"alias", configuration("custom", "latest-snapshot"), "launched"},
    };
    for (const auto& c : cases) {
        addConfiguration(c.id, c.configuration);
    }
    games(linux64);
    // No configuration has this id, so the lookup ends before a version is considered.
    EXPECT_EQ(launchError("missing"), "Invalid configuration id");
    for (const auto& c : cases) {
        EXPECT_EQ(launchError(c.id), c.expected) << c.id;
    }

    // Which version a configuration runs.
    addConfiguration("customLatest", configuration("custom", std::nullopt));
    // The type decides here: "latest-release" leads to "rel" even though "snap" is given as the
    // version.
    addConfiguration("pinnedLatest", configuration("latest-release", "snap"));
    for (const char* id : {"customLatest", "pinnedLatest"}) {
        auto resolved = games_->resolveLaunch(id);
        ASSERT_TRUE(std::holds_alternative<ResolvedLaunch>(resolved)) << id;
        EXPECT_EQ(std::get<ResolvedLaunch>(resolved).launchConfiguration.id, "rel") << id;
    }
    // The alias "latest-snapshot" also works as the version of a custom configuration.
    EXPECT_EQ(std::get<ResolvedLaunch>(games_->resolveLaunch("alias")).launchConfiguration.id,
              "snap");

    // Without a bound game controller nothing starts.
    std::string error;
    // "old" resolves without error, as the cases above show, so the text can come only from the
    // launch callback that was never set.
    games_->launch(
        "old", [] { FAIL() << "launched without a game controller"; },
        [&](const std::string& text) { error = text; });
    EXPECT_EQ(error, "No game controller");

    addConfiguration("remote", configuration("custom", "remote"));
    EXPECT_EQ(download("remote"), "error:Failed to get game version manifest");
    // A download walks the same chain, so it reports the cycle and the unknown id with the same
    // texts as resolving does.
    EXPECT_EQ(download("cycle"), "error:start.warning.circular_dependency");
    EXPECT_EQ(download("missing"), "error:Invalid configuration id");
}

}  // namespace
