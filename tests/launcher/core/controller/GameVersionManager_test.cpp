/*
 * Drives a game version manager through the loopback service and checks what ends up in the
 * GameVersions model and in the versions folder. A test first installs local version files, sets
 * profiles and routes a manifest, and only then starts the manager, because the start is what
 * reads them. Results arrive asynchronously, so a test waits for a model state, or waits for the
 * manifest request and then drops the queue, before it takes a snapshot. Lookups report as text,
 * either "ok:" with the resolved id or "error:" with the message.
 */
#include "launcher/core/controller/GameVersionManager.h"

#include "tests/launcher/core/controller/VersionServiceFixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using model::tarvelund_java::GameVersions;
using model::tarvelund_java::GameVersionStatus;
using testing_support::versionsSnapshot;
using testing_support::waitForVersions;

// The extra text is spliced in as it is before the closing brace, so it has to begin with a comma
// to keep the JSON valid.
std::string versionFile(const std::string& id, const std::string& type,
                        const std::string& releaseTime, const std::string& extra = "") {
    return "{\"id\": \"" + id + "\", \"type\": \"" + type + "\", \"releaseTime\": \"" +
           releaseTime + "\", \"mainClass\": \"game.Main\"" + extra + "}";
}

// Both times are fixed and need not agree with the version file behind the url; no test here
// depends on them.
std::string manifestEntry(const std::string& id, const std::string& type, const std::string& url) {
    return "{\"id\": \"" + id + "\", \"type\": \"" + type +
           "\", \"time\": \"2026-01-01T00:00:00Z\", \"releaseTime\": \"2026-01-01T00:00:00Z\", "
           "\"url\": \"" +
           url + "\"}";
}

class GameVersionManagerTest : public testing_support::VersionServiceTest {};

// The hash is the path segment before the last slash, "0a1b" in the first case. Text without a
// slash is returned whole, and a missing url gives an empty string.
TEST_F(GameVersionManagerTest, RemoteHashIsTheFolderBeforeTheFileName) {
    using controller::GameVersionManager;
    EXPECT_EQ(GameVersionManager::remoteHash("https://h/packages/0a1b/x.json"), "0a1b");
    EXPECT_EQ(GameVersionManager::remoteHash("a/b"), "a");
    EXPECT_EQ(GameVersionManager::remoteHash("plain"), "plain");
    EXPECT_EQ(GameVersionManager::remoteHash(std::nullopt), "");
}

TEST_F(GameVersionManagerTest, RatesLocalVersionsAgainstTheManifest) {
    // The same bytes are installed and published for 1.0, so it is Ready as it stands. The two
    // texts for 1.1 differ by the assets member, so their hashes differ and the installed file has
    // to be replaced.
    const std::string same = versionFile("1.0", "release", "2026-01-01T00:00:00Z");
    const std::string oldText = versionFile("1.1", "release", "2026-02-01T00:00:00Z");
    const std::string newText =
        versionFile("1.1", "release", "2026-02-01T00:00:00Z", ", \"assets\": \"1.1\"");
    const std::string snapshot = versionFile("26w01a", "snapshot", "2026-03-01T00:00:00Z");
    installVersion("1.0", same);
    installVersion("1.1", oldText);
    installVersion("local", versionFile("local", "release", "2025-01-01T00:00:00Z"));
    // An empty file and one whose id is a number are both skipped without stopping the scan of the
    // others.
    installVersion("empty", "");
    installVersion("broken", "{\"id\": 3}");
    // A folder named foo whose file carries the id bar is stored as bar.
    installVersion("foo", versionFile("bar", "old_beta", "2010-01-01T00:00:00Z"));
    {
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        // 26w01a is not installed; this profile refers to it, and it is expected to be downloaded.
        // The alias in the second profile must not turn into a version entry of its own.
        profiles.write().profiles["c1"].lastVersionId = "26w01a";
        profiles.write().profiles["c2"].lastVersionId = "latest-snapshot";
    }
    serveManifest("{\"latest\": {\"release\": \"1.1\", \"snapshot\": \"26w01a\"}, \"versions\": [" +
                  manifestEntry("26w01a", "snapshot", publishVersion("26w01a", snapshot)) + ", " +
                  manifestEntry("1.1", "release", publishVersion("1.1", newText)) + ", " +
                  manifestEntry("1.0", "release", publishVersion("1.0", same)) + "]}");
    startManager();

    // Waits for the two versions that need a download: 1.1 because its local file is outdated,
    // 26w01a because it has none.
    ASSERT_TRUE(waitForVersions([](const GameVersions& v) {
        return v.versions.count("1.1") && v.versions.at("1.1").status == GameVersionStatus::Ready &&
               v.versions.at("26w01a").status == GameVersionStatus::Ready;
    }));
    const GameVersions versions = versionsSnapshot();
    EXPECT_EQ(versions.versions.at("1.0").status, GameVersionStatus::Ready);
    // The stored hash is the SHA-1 of the version file's bytes, and for 1.1 it is that of the new
    // text.
    EXPECT_EQ(versions.versions.at("1.0").manifestHash, vashel::sha1Hex(same));
    EXPECT_EQ(versions.versions.at("1.1").manifestHash, vashel::sha1Hex(newText));
    EXPECT_EQ(versions.versions.at("1.1").assets, "1.1");
    EXPECT_EQ(versions.versions.at("local").status, GameVersionStatus::LocalOnly);
    EXPECT_EQ(versions.versions.at("bar").status, GameVersionStatus::LocalOnly);
    EXPECT_EQ(versions.versions.count("foo"), 0u);
    EXPECT_EQ(versions.versions.count("empty"), 0u);
    EXPECT_EQ(versions.versions.count("broken"), 0u);
    EXPECT_EQ(versions.versions.count("latest-snapshot"), 0u);
    EXPECT_EQ(versions.latest.at("release"), "1.1");
    // The manifest names no latest old_beta, so the only local version of that type fills the gap.
    EXPECT_EQ(versions.latest.at("old_beta"), "bar");
    // The downloads also reach the disk: the old 1.1 file is overwritten and the missing snapshot
    // file is created.
    EXPECT_EQ(readInstalled("1.1"), newText);
    EXPECT_EQ(readInstalled("26w01a"), snapshot);
    // Looking up a ready or an unknown version reads the store: no listener
    // hears of it. The held accessor keeps the manager's own writers out
    // meanwhile; a write inside it would notify when it ends.
    std::uint32_t changes = 0;
    {
        ModelDataStore<GameVersions>::Accessor held;
        held.read();
        changes = ModelDataStore<GameVersions>::instance().changeCounter();
        EXPECT_EQ(getVersion("latest-snapshot"), "ok:26w01a");
        EXPECT_EQ(getVersion("no-such"), "error:No such version");
    }
    // Checked again once the accessor is gone, since a write would only have been announced at its
    // end.
    EXPECT_EQ(ModelDataStore<GameVersions>::instance().changeCounter(), changes);
}

TEST_F(GameVersionManagerTest, LatestAliasBeforeAndAfterTheManifest) {
    // The gate holds the manifest response back, so the first lookup surely runs before any
    // manifest is known and the test does not depend on timing.
    auto gate = service.serveGated(
        "/tv/game/version_manifest.json",
        "{\"latest\": {\"release\": \"2.0\"}, \"versions\": [" +
            manifestEntry(
                "2.0", "release",
                publishVersion("2.0", versionFile("2.0", "release", "2026-05-01T00:00:00Z"))) +
            "]}");
    startManager();
    EXPECT_EQ(getVersion("latest-release"), "error:No such version");
    gate->open();
    ASSERT_TRUE(waitForManifest("release", "2.0"));
    EXPECT_EQ(getVersion("latest-release"), "ok:2.0");
    // The manifest gives a latest version for "release" only, so an alias of another type stays
    // unknown even after it has arrived.
    EXPECT_EQ(getVersion("latest-beta"), "error:No such version");
    const auto request = service.requests().front();
    EXPECT_EQ(request.path, "/tv/game/version_manifest.json");
    // The manifest request carries the current time in UTC as _t, to the second and without the
    // milliseconds that profile times have.
    EXPECT_TRUE(
        std::regex_match(request.query.at("_t"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

TEST_F(GameVersionManagerTest, DownloadFailuresAreReported) {
    const std::string good = versionFile("ok", "release", "2026-01-01T00:00:00Z");
    // The folder in this url is the hash of the text "other", which the bytes served there do not
    // have, so the hash check has to reject the download.
    const std::string mismatchUrl =
        service.httpsUrl("/v1/packages/" + vashel::sha1Hex("other") + "/tampered.json");
    service.serveBytes("/v1/packages/" + vashel::sha1Hex("other") + "/tampered.json",
                       versionFile("tampered", "release", "2026-01-01T00:00:00Z"));
    service.serveStatus("/v1/packages/missing/gone.json", 404);
    // Valid JSON of the wrong shape: libraries is a number where a list belongs.
    const std::string invalid = "{\"id\": \"bad\", \"libraries\": 5}";
    // The manifest lists this one under the harmless id "escape", but the id inside the downloaded
    // file climbs out of its folder.
    const std::string escaping = versionFile("../../escape", "release", "2026-01-01T00:00:00Z");
    // Here the version's own id is fine and the parent it names is the path that leaves the
    // folder.
    const std::string parentEscape =
        versionFile("child", "release", "2026-01-01T00:00:00Z", ", \"inheritsFrom\": \"../x\"");
    {
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        // A version known only from a profile gets an entry without a url, hence "Version has no
        // URL" below and not "No such version".
        profiles.write().profiles["c"].lastVersionId = "unlisted";
    }
    // The ids "../up" and "../evil" are dropped one by one; the rest of the manifest is still
    // used, as the wait for "ok" shows.
    serveManifest("{\"latest\": {\"release\": \"ok\", \"old\": \"../up\"}, \"versions\": [" +
                  manifestEntry("ok", "old", publishVersion("ok", good)) + ", " +
                  manifestEntry("gone", "old", service.httpsUrl("/v1/packages/missing/gone.json")) +
                  ", " + manifestEntry("tampered", "old", mismatchUrl) + ", " +
                  manifestEntry("bad", "old", publishVersion("bad", invalid)) + ", " +
                  manifestEntry("escape", "old", publishVersion("escape", escaping)) + ", " +
                  manifestEntry("child", "old", publishVersion("child", parentEscape)) + ", " +
                  manifestEntry("../evil", "old", publishVersion("evil", good)) + "]}");
    startManager();
    ASSERT_TRUE(waitForManifest("release", "ok"));

    EXPECT_EQ(getVersion("unlisted"), "error:Version has no URL");
    // A failed transfer and a rejected content have different messages. The 404 gives the first,
    // while a wrong hash, a wrong shape and an id or parent with a path in it all give the second.
    EXPECT_EQ(getVersion("gone"), "error:Failed to get game version manifest");
    EXPECT_EQ(getVersion("tampered"), "error:Downloaded invalid manifest");
    EXPECT_EQ(getVersion("bad"), "error:Downloaded invalid manifest");
    EXPECT_EQ(getVersion("escape"), "error:Downloaded invalid manifest");
    EXPECT_EQ(getVersion("child"), "error:Downloaded invalid manifest");
    EXPECT_EQ(getVersion("../evil"), "error:No such version");
    EXPECT_EQ(getVersion("ok"), "ok:ok");
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "versions" / "tampered"));
    EXPECT_FALSE(std::filesystem::exists(workFolder_ / "escape"));
    // A failed download leaves the entry in the model, marked OutOfDate.
    EXPECT_EQ(versionsSnapshot().versions.at("gone").status, GameVersionStatus::OutOfDate);
    EXPECT_EQ(versionsSnapshot().latest.count("old"), 0u);
    EXPECT_EQ(versionsSnapshot().versions.count("../up"), 0u);
}

TEST_F(GameVersionManagerTest, ManifestWithUnknownMemberIsRejectedWhole) {
    // An installed file with an unknown member is still accepted; the strictness tested here
    // applies to the manifest.
    installVersion(
        "1.0", versionFile("1.0", "release", "2026-01-01T00:00:00Z", ", \"futureMember\": true"));
    // Because of "extra", nothing of this manifest is taken over: 2.0 never appears, 1.0 is rated
    // as if no manifest existed, and the latest release falls back to the local 1.0.
    serveManifest("{\"latest\": {\"release\": \"2.0\"}, \"extra\": 1, \"versions\": [" +
                  manifestEntry("2.0", "release", service.httpsUrl("/x/2.0.json")) + "]}");
    startManager();
    ASSERT_TRUE(service.waitForRequests("/tv/game/version_manifest.json", 1));
    // The queue finishes what it holds before it goes.
    queue.reset();
    const GameVersions versions = versionsSnapshot();
    EXPECT_EQ(versions.versions.size(), 1u);
    EXPECT_EQ(versions.versions.at("1.0").status, GameVersionStatus::LocalOnly);
    EXPECT_EQ(versions.latest.at("release"), "1.0");
}

TEST_F(GameVersionManagerTest, InstalledFilesInTheOlderFormsAreRead) {
    installVersion("old",
                   versionFile("old", "release", "2026-01-01T00:00:00Z",
                               ", \"minimumLauncherVersion\": \" 18 beta\", "
                               "\"arguments\": {\"game\": [\"--x\", {\"value\": \"--y\"}]}"));
    service.serveStatus("/tv/game/version_manifest.json", 500);
    startManager();
    ASSERT_TRUE(service.waitForRequests("/tv/game/version_manifest.json", 1));
    // The wait above only shows that the request reached the service. Dropping the queue makes
    // sure the answer was handled too before the snapshot is taken.
    queue.reset();
    const GameVersions versions = versionsSnapshot();
    ASSERT_EQ(versions.versions.count("old"), 1u);
    const auto& old = versions.versions.at("old");
    EXPECT_EQ(old.status, GameVersionStatus::LocalOnly);
    // The launcher version was written as the text " 18 beta"; the leading space and the trailing
    // word are ignored.
    EXPECT_EQ(old.minimumLauncherVersion, 18);
    ASSERT_EQ(old.arguments.game.size(), 2u);
    // A bare string and an object with a single string value both become a list with one element.
    EXPECT_EQ(old.arguments.game[0].value, std::vector<std::string>{"--x"});
    EXPECT_EQ(old.arguments.game[1].value, std::vector<std::string>{"--y"});
}

TEST_F(GameVersionManagerTest, FirstStartWithoutVersionsFolder) {
    service.serveStatus("/tv/game/version_manifest.json", 500);
    startManager();
    ASSERT_TRUE(service.waitForRequests("/tv/game/version_manifest.json", 1));
    queue.reset();
    // With neither a versions folder nor a manifest, the start still succeeds and leaves the model
    // empty.
    EXPECT_TRUE(versionsSnapshot().versions.empty());
}

TEST_F(GameVersionManagerTest, ParentsAreDownloadedAndCyclesEnd) {
    // C inherits from B and B from A, but only C is installed, so the other two have to come from
    // the manifest. X and Y are both installed and name each other as parent.
    const std::string a = versionFile("A", "release", "2026-01-01T00:00:00Z");
    const std::string b =
        versionFile("B", "release", "2026-01-01T00:00:00Z", ", \"inheritsFrom\": \"A\"");
    const std::string c =
        versionFile("C", "release", "2026-01-01T00:00:00Z", ", \"inheritsFrom\": \"B\"");
    const std::string x =
        versionFile("X", "release", "2026-01-01T00:00:00Z", ", \"inheritsFrom\": \"Y\"");
    const std::string y =
        versionFile("Y", "release", "2026-01-01T00:00:00Z", ", \"inheritsFrom\": \"X\"");
    installVersion("C", c);
    installVersion("X", x);
    installVersion("Y", y);
    serveManifest("{\"latest\": {\"old\": \"B\"}, \"versions\": [" +
                  manifestEntry("A", "release", publishVersion("A", a)) + ", " +
                  manifestEntry("B", "release", publishVersion("B", b)) + "]}");
    startManager();
    ASSERT_TRUE(waitForManifest("old", "B"));

    // Turns the two callbacks into one result to wait for. They refer to locals of this lambda, so
    // it must not return before one of them has run, which the wait ensures.
    auto ensure = [&](const std::string& id) {
        testing_support::Outcome outcome;
        model::tarvelund_java::GameVersion version = versionsSnapshot().versions.at(id);
        manager->ensureParentVersions(
            version, [&] { outcome.promise.set_value("ok:" + id); },
            [&](const std::string& error) { outcome.promise.set_value("error:" + error); });
        return outcome.wait();
    };
    EXPECT_EQ(ensure("C"), "ok:C");
    // A is not named by C itself: it is found only once B has been downloaded and read, so the
    // parents are followed step by step.
    EXPECT_EQ(readInstalled("A"), a);
    EXPECT_EQ(readInstalled("B"), b);
    // The walk goes from X to Y and back to X, where it ends with an error instead of looping.
    EXPECT_EQ(ensure("X"), "error:start.warning.circular_dependency");
}

}  // namespace
