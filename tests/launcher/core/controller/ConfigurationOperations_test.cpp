/*
 * Calls the controller's configuration operations by name with JSON parameters, then checks the
 * JSON answer and the profiles store behind it. Each test starts with a Java controller; succeed()
 * and failure() wrap one call each, and profiles() shows the state the call left. Ids are made by
 * the controller, so tests take them from one answer and put them into the next request. Tests
 * that need game versions first serve the version files and a manifest, then build the controller
 * anew so that it reads them.
 */
#include "common/src/vashel/Sha1.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/launcher/core/controller/ControllerFixture.h"
#include "tests/launcher/core/controller/VersionServiceFixture.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

namespace tj = model::tarvelund_java;
using ProfilesAccess = ModelDataStore<tj::LauncherProfilesFile>::Accessor;

// A text that doesn't parse fails the test and is printed, but the function still returns, so the
// caller's lookups go on with what was read. For an empty text that is a null value.
Json::Value parse(const std::string& text) {
    Json::Value json;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &json, nullptr)) << text;
    return json;
}

// Both arguments go into the JSON unescaped, so they must not contain quotes or backslashes.
std::string manifestEntry(const std::string& id, const std::string& url) {
    return R"({"id": ")" + id + R"(", "type": "release", "time": "2026-01-01T00:00:00Z", )" +
           R"("releaseTime": "2026-01-01T00:00:00Z", "url": ")" + url + R"("})";
}

// Used with regex_match, which needs the whole text to fit: exactly 32 lowercase hex digits.
const std::regex kId("[0-9a-f]{32}");
// UTC with exactly three digits of milliseconds, the form of 2020-01-01T00:00:00.000Z.
const std::regex kNow(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

class ConfigurationOperationsTest : public testing_support::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        makeController(controller::launcherTypeJava, true);
    }

    // Meant for calls that answer with JSON. A success without a value is parsed as an empty text
    // and fails there, which is why tests of updateSettings and downloadConfiguration use call()
    // directly.
    Json::Value succeed(const std::string& name, const std::string& parameters) {
        auto result = call(name, parameters);
        EXPECT_FALSE(result.failed()) << name << ": " << result.error().value_or("");
        return result.failed() ? Json::Value() : parse(result.value().value_or(""));
    }

    // Gives back the error text for comparison. An unexpected success fails here, and the text is
    // empty if there is no error.
    std::string failure(const std::string& name, const std::string& parameters) {
        auto result = call(name, parameters);
        EXPECT_TRUE(result.failed()) << name;
        return result.error().value_or("");
    }

    // The accessor ends with this call and the caller gets a copy, so a result taken earlier can
    // serve as the "before" of a comparison.
    static tj::LauncherProfilesFile profiles() {
        ProfilesAccess access;
        return access.read();
    }

    // A fresh controller that has read the manifest naming `latest`.
    void restartWithManifest(const std::string& latest) {
        // The old controller is destroyed before the new one is made. The manifest has to be
        // served before this call, as the wait ends only when `latest` shows up as the newest
        // release.
        controller.reset();
        makeController(controller::launcherTypeJava, true);
        ASSERT_TRUE(testing_support::waitForVersions([&](const tj::GameVersions& versions) {
            // Looked up with find, since there may be no release entry until the manifest has been
            // read.
            const auto found = versions.latest.find("release");
            return found != versions.latest.end() && found->second == latest;
        }));
    }

    // The path contains the SHA-1 of the very bytes served, so a changed text also gets a new
    // address. The manifest must carry the address returned here.
    std::string publishVersion(const std::string& id, const std::string& text) {
        const std::string path = "/v1/packages/" + vashel::sha1Hex(text) + "/" + id + ".json";
        service.serveBytes(path, text, "application/json");
        return service.httpsUrl(path);
    }
};

TEST_F(ConfigurationOperationsTest, CreateSetsCreatedAndFillsAnEmptyLastUse) {
    const auto before = profiles().profiles;
    struct Case {
        const char* lastUsed;
        bool keepsLastUsed;
    };
    // An empty last use is filled with the creation time, while 2020-01-01 stays as sent.
    for (const Case c : {Case{"", false}, Case{"2020-01-01T00:00:00.000Z", true}}) {
        const auto json =
            succeed("createConfiguration",
                    std::string(R"({"configuration": {"name": "Mine", "type": "custom",
                "created": "2001-01-01T00:00:00.000Z", "lastUsed": ")") +
                        c.lastUsed + R"("}})");
        const std::string id = json["id"].asString();
        EXPECT_TRUE(std::regex_match(id, kId)) << id;
        EXPECT_EQ(before.count(id), 0u);
        const auto& configuration = json["configuration"];
        EXPECT_TRUE(std::regex_match(configuration["created"].asString(), kNow));
        // The creation time can't be known beforehand, so the filled value is compared with the
        // one in the same answer.
        EXPECT_EQ(configuration["lastUsed"].asString(),
                  c.keepsLastUsed ? c.lastUsed : configuration["created"].asString());
        EXPECT_EQ(profiles().profiles.at(id).name, "Mine");
    }
}

TEST_F(ConfigurationOperationsTest, DuplicatesAreNamedWithTheFirstFreeNumber) {
    const auto created =
        succeed("createConfiguration", R"({"configuration": {"name": "N", "type": "custom"}})");
    const std::string source = created["id"].asString();
    const std::string byId = R"({"id": ")" + source + R"("})";
    const auto first = succeed("duplicateConfiguration", byId);
    EXPECT_EQ(first["configuration"]["name"], "N (2)");
    // Both times are taken over from the source; a copy doesn't count as newly created.
    EXPECT_EQ(first["configuration"]["created"], created["configuration"]["created"]);
    EXPECT_EQ(first["configuration"]["lastUsed"], created["configuration"]["lastUsed"]);
    EXPECT_TRUE(std::regex_match(first["id"].asString(), kId));
    EXPECT_NE(first["id"], created["id"]);
    // "N" itself stands for number one, so the first copy is "N (2)". With that taken, the same
    // source now yields "N (3)".
    EXPECT_EQ(succeed("duplicateConfiguration", byId)["configuration"]["name"], "N (3)");
    // A copy's name is used whole as the new base: the "(2)" isn't counted up, so "N (2)" becomes
    // "N (2) (2)".
    const auto ofCopy =
        succeed("duplicateConfiguration", R"({"id": ")" + first["id"].asString() + R"("})");
    EXPECT_EQ(ofCopy["configuration"]["name"], "N (2) (2)");
}

TEST_F(ConfigurationOperationsTest, UnknownIdsFailAndChangeNothing) {
    const auto before = profiles().profiles.size();
    // Valid in itself, so that the unknown id is the only reason for the update to fail.
    const std::string configuration = R"("configuration": {"name": "x", "type": "custom"})";
    struct Case {
        const char* method;
        std::string parameters;
    };
    const Case cases[] = {
        {"duplicateConfiguration", R"({"id": "nope"})"},
        {"deleteConfiguration", R"({"id": "nope"})"},
        {"updateConfiguration", R"({"id": "nope", )" + configuration + "}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.method, c.parameters), "No such configuration: nope") << c.method;
    }
    EXPECT_EQ(profiles().profiles.size(), before);
}

TEST_F(ConfigurationOperationsTest, UpdateReplacesTheWholeEntryAndDeleteRemovesIt) {
    const std::string id = succeed("createConfiguration",
                                   R"({"configuration": {"name": "N", "type": "custom"}})")["id"]
                               .asString();
    // Leaves out `created`, which the entry got at creation, to tell a replacement from a merge.
    const auto updated = succeed("updateConfiguration", R"({"id": ")" + id +
                                                            R"(", "configuration": {"name": "M",
        "type": "custom", "lastUsed": "2020-02-02T00:00:00.000Z", "javaArgs": "-Xmx1G"}})");
    EXPECT_EQ(updated["id"], id);
    const auto stored = profiles().profiles.at(id);
    EXPECT_EQ(stored.name, "M");
    EXPECT_FALSE(stored.created) << "an update without created removes it";
    EXPECT_EQ(stored.javaArgs, "-Xmx1G");

    EXPECT_EQ(succeed("deleteConfiguration", R"({"id": ")" + id + R"("})")["id"], id);
    EXPECT_EQ(profiles().profiles.count(id), 0u);
}

TEST_F(ConfigurationOperationsTest, SettingsAreReplacedWhole) {
    {
        // The block ends the accessor before the controller is called. Both values differ from the
        // defaults expected below, so a merge of old and new settings would show.
        ProfilesAccess access;
        access.write().settings.enableSnapshots = true;
        access.write().settings.locale = "de-de";
    }
    EXPECT_FALSE(call("updateSettings", R"({"settings": {"showMenu": true}})").failed());
    const auto settings = profiles().settings;
    EXPECT_TRUE(settings.showMenu);
    EXPECT_FALSE(settings.enableSnapshots) << "fields the page did not send take the defaults";
    EXPECT_EQ(settings.locale, "");
}

TEST_F(ConfigurationOperationsTest, AChangeReachesTheProfilesFileAtTeardown) {
    const std::string id =
        succeed("createConfiguration",
                R"({"configuration": {"name": "Saved", "type": "custom"}})")["id"]
            .asString();
    // Destroying the controller is what brings the change to disk, so the file is opened only
    // afterwards.
    controller.reset();
    std::ifstream in(workFolder_ / "launcher_profiles.json");
    const auto json = parse(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(json["profiles"][id]["name"], "Saved");
}

TEST_F(ConfigurationOperationsTest, DownloadThenPlayHandsTheLaunchOver) {
    const std::string playable = R"({"id": "P", "type": "release", "mainClass": "p.Main",
        "releaseTime": "2026-01-01T00:00:00Z", "arguments": {"game": [], "jvm": []},
        "libraries": []})";
    // Like P, except for a rule that allows only a system named "no-such-system". No real system
    // fits, so the version can be listed but not launched.
    const std::string refused = R"({"id": "R", "type": "release", "mainClass": "r.Main",
        "releaseTime": "2026-01-01T00:00:00Z", "arguments": {"game": [], "jvm": []},
        "rules": [{"action": "allow", "os": {"name": "no-such-system"}}], "libraries": []})";
    service.serveBytes("/tv/game/version_manifest.json",
                       R"({"latest": {"release": "P"}, "versions": [)" +
                           manifestEntry("P", publishVersion("P", playable)) + ", " +
                           manifestEntry("R", publishVersion("R", refused)) + "]}",
                       "application/json");
    restartWithManifest("P");
    std::atomic<int> launches{0};
    std::string launchedName;
    // Set after restartWithManifest, which replaces the controller; a hook set earlier would have
    // gone with the old one.
    controller->setGameLaunchHook(
        [&](const tj::TarvelundJavaConfiguration& configuration, const auto&, const auto&) {
            // The name is stored before the count goes up, so a count of 1 means that the name is
            // there.
            launchedName = configuration.name;
            ++launches;
        });
    // Makes a configuration tied to one version and returns its id: add("P") creates "Play P" with
    // lastVersionId "P".
    const auto add = [&](const std::string& version) {
        return succeed("createConfiguration", R"({"configuration": {"name": "Play )" + version +
                                                  R"(", "type": "custom", "lastVersionId": ")" +
                                                  version + R"("}})")["id"]
            .asString();
    };
    const std::string playableId = add("P");
    const std::string refusedId = add("R");

    EXPECT_FALSE(call("downloadConfiguration", R"({"id": ")" + playableId + R"("})").failed());
    EXPECT_EQ(launches, 0) << "without playWhenCompleted nothing starts";
    EXPECT_TRUE(std::filesystem::exists(workFolder_ / "versions" / "P" / "P.json"));

    // The same configuration again, now with its version file already present; only the added flag
    // makes it launch.
    EXPECT_FALSE(call("downloadConfiguration",
                      R"({"id": ")" + playableId + R"(", "playWhenCompleted": true})")
                     .failed());
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(launchedName, "Play P");

    EXPECT_EQ(failure("downloadConfiguration",
                      R"({"id": ")" + refusedId + R"(", "playWhenCompleted": true})"),
              "game_starter.will_not_work.description");
    // Still 1 from the launch of P: the refused version answered with an error and never reached
    // the hook.
    EXPECT_EQ(launches, 1);

    EXPECT_FALSE(failure("downloadConfiguration", R"({"id": "nope"})").empty());
}

TEST_F(ConfigurationOperationsTest, FullVersionInfoWaitsForTheParent) {
    const std::string parent = R"({"id": "A", "type": "release", "mainClass": "a.Main",
        "releaseTime": "2026-01-01T00:00:00Z", "libraries": []})";
    // B has no mainClass of its own and names A as its parent, so it is incomplete without A's
    // file.
    const std::string child = R"({"id": "B", "type": "release", "inheritsFrom": "A",
        "releaseTime": "2026-02-01T00:00:00Z", "libraries": []})";
    service.serveBytes("/tv/game/version_manifest.json",
                       R"({"latest": {"release": "B"}, "versions": [)" +
                           manifestEntry("A", publishVersion("A", parent)) + ", " +
                           manifestEntry("B", publishVersion("B", child)) + "]}",
                       "application/json");
    restartWithManifest("B");
    const auto info = succeed("requestFullVersionInfo", R"({"versionId": "B"})");
    EXPECT_EQ(info["id"], "B");
    EXPECT_EQ(info["inheritsFrom"], "A");
    // The test asks for B alone, so this file shows that the parent was fetched along with it.
    EXPECT_TRUE(std::filesystem::exists(workFolder_ / "versions" / "A" / "A.json"))
        << "the parent is present before the answer";
    // Z isn't in the manifest. Only the failure and a non-empty message are required, not its
    // wording.
    EXPECT_FALSE(failure("requestFullVersionInfo", R"({"versionId": "Z"})").empty());
}

}  // namespace
