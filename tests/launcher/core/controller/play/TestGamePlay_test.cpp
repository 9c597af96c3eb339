// The whole way of a play request from the pages: a configuration created
// through the method table, its version installed from the loopback content
// service by downloadConfiguration, and the test game started with the real
// Java runtime through the game launch hook, played to its end.

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/eventthread/EventThread.h"
#include "tests/fixtures/game_watch/GameWatch.h"
#include "tests/fixtures/real_game/RealGameController.h"
#include "tests/launcher/core/controller/ControllerFixture.h"
#include "tests/launcher/core/controller/VersionServiceFixture.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = vantor::filesystem;
using model::GameInstanceState;

// Reads in binary mode, so that the bytes served and hashed are those of the file on each
// platform. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TestGamePlayTest : public testing_support::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        {
            ModelDataStore<model::GameInstances>::Accessor instances;
            // The model's store is shared and outlives a fixture, and the test expects exactly one
            // instance, so entries from earlier tests have to go.
            instances.write().instances.clear();
        }
        events.start();
        // The content has to be published before the controller exists, because the wait below
        // ends only when the controller has read from the manifest that G is the latest release.
        publishGame();
        makeController(controller::launcherTypeJava, true,
                       controller::JavaRuntimeLocation{0, fs::path::from_native(JAVA_RUNTIME)});
        ASSERT_TRUE(testing_support::waitForVersions([](const auto& versions) {
            auto found = versions.latest.find("release");
            return found != versions.latest.end() && found->second == "G";
        }));

        // The host can be completed only now, since its queue comes from the controller. It is
        // filled before the game controller that uses it is made.
        host->work = workDirectory;
        host->javaRuntime = fs::path::from_native(JAVA_RUNTIME);
        host->queue = controller->netQueue();
        games = game_test::makeRealGameController(
            host, events,
            {service.caBundlePath(), service.httpsUrl("/objects/"), service.httpsUrl("")}, ended);
        // As the browser shell binds it: the configuration goes to the game controller.
        controller->setGameLaunchHook([games = games.get()](const auto& configuration,
                                                            const auto& launch,
                                                            const auto& placeholders) {
            // The hook captures a plain pointer that owns nothing, so the game controller has to
            // outlive the controller that holds the hook.
            games->launchGame(configuration, launch, placeholders);
        });
    }

    void TearDown() override {
        // The order matters: the controller goes first because its hook points into the game
        // controller, then the game controller, which was made with the event thread, and the
        // thread last.
        controller.reset();
        games.reset();
        events.stop();
        ControllerTest::TearDown();
    }

    // Version "G": the test game as its client jar and one asset, waiting for
    // a file before it ends, so that the test sees it running.
    void publishGame() {
        // The content is built from the inside out, since each layer holds the hash, size or
        // address of the one before: jar and asset, asset index, version, manifest. Hashes and
        // sizes are computed from the very bytes that are served, so a different jar needs no
        // change here.
        const std::string jar = readBytes(TEST_GAME_JAR);
        service.serveBytes("/files/client.jar", jar);
        const std::string asset = "step-sound";
        const std::string assetHash = vashel::sha1Hex(asset);
        // Assets lie in a folder named after the first two digits of their hash: a hash beginning
        // with ab12 is served as /objects/ab/ab12 and so on.
        service.serveBytes("/objects/" + assetHash.substr(0, 2) + "/" + assetHash, asset);
        const std::string index = R"({"objects": {"sounds/step.ogg": {"hash": ")" + assetHash +
                                  R"(", "size": )" + std::to_string(asset.size()) + "}}}";
        service.serveBytes("/indexes/g.json", index, "application/json");
        // Only the path is set here. The file must not exist yet, because the game ends once it
        // appears.
        release = workFolder_ / "release-the-game";
        const std::string version =
            R"({"id": "G", "type": "release",
  "releaseTime": "2026-01-01T00:00:00Z", "mainClass": "TestGame", "assets": "g",
  "assetIndex": {"id": "g", "totalSize": )" +
            std::to_string(asset.size()) + R"(, "sha1": ")" + vashel::sha1Hex(index) +
            R"(", "size": )" + std::to_string(index.size()) + R"(, "url": ")" +
            service.httpsUrl("/indexes/g.json") +
            R"("},
  "downloads": {"client": {"sha1": ")" +
            vashel::sha1Hex(jar) + R"(", "size": )" + std::to_string(jar.size()) + R"(, "url": ")" +
            service.httpsUrl("/files/client.jar") +
            R"("}},
  "arguments": {"game": ["--lines", "3", "--wait-for", ")" +
            release.string() +
            R"(", "--exit", "0"],
                "jvm": ["-Xmx64m", "-cp", "${classpath}"]},
  "libraries": []})";
        // The path contains the hash of the finished version text, so it can be formed only after
        // the last change to that text.
        const std::string versionPath = "/v1/packages/" + vashel::sha1Hex(version) + "/G.json";
        service.serveBytes(versionPath, version, "application/json");
        service.serveBytes("/tv/game/version_manifest.json",
                           R"({"latest": {"release": "G"}, "versions": [{"id": "G", )"
                           R"("type": "release", "time": "2026-01-01T00:00:00Z", )"
                           R"("releaseTime": "2026-01-01T00:00:00Z", "url": ")" +
                               service.httpsUrl(versionPath) + R"("}]})",
                           "application/json");
    }

    // The states and errors of the instance, for a failure message.
    std::string describe(std::uint32_t instance) const {
        // Writes the states as the numbers of their enum values in the order they were seen,
        // followed by the errors of the instance if it is known.
        std::string text = "states:";
        for (auto state : watch.history(instance)) {
            text += " " + std::to_string(static_cast<int>(state));
        }
        if (auto last = watch.instance(instance)) {
            for (const auto& error : last->errors) {
                text += "; " + error.toString();
            }
        }
        return text;
    }

    std::filesystem::path release;
    EventThread events;
    // Shared with the game controller, yet created empty here, so that SetUp can fill it in once
    // the controller exists.
    std::shared_ptr<game_test::LoopbackLaunchHost> host =
        std::make_shared<game_test::LoopbackLaunchHost>();
    std::unique_ptr<tarvelund_java::GameController> games;
    game_test::InstanceWatch watch;
    game_test::CallCounter ended;
};

TEST_F(TestGamePlayTest, DownloadWithPlayInstallsTheVersionAndPlaysTheGameToItsEnd) {
    auto created = call("createConfiguration", R"({"configuration": {"name": "Play G",
        "type": "custom", "lastVersionId": "G"}})");
    ASSERT_FALSE(created.failed()) << *created.error();
    Json::Value json;
    std::istringstream(*created.value()) >> json;
    // The controller assigns the id, so it is read from the answer and used to name the
    // configuration in the next call.
    const std::string id = json["id"].asString();

    auto played =
        call("downloadConfiguration", R"({"id": ")" + id + R"(", "playWhenCompleted": true})");
    ASSERT_FALSE(played.failed()) << *played.error();
    // The version's JSON is there as soon as the call returns. The jar and the asset index are
    // checked only after the game runs, because the instance has its own downloading state first.
    EXPECT_TRUE(std::filesystem::exists(workFolder_ / "versions" / "G" / "G.json"));

    std::uint32_t instance = 0;
    {
        ModelDataStore<model::GameInstances>::Accessor instances;
        // The list was cleared in SetUp, so the single entry belongs to this play request. The
        // braces end the accessor before the waits, during which the model still has to change.
        ASSERT_EQ(instances.read().instances.size(), 1u);
        instance = instances.read().instances.front().id;
    }
    // The game cannot slip past this state, since it waits for a file that does not exist yet.
    ASSERT_TRUE(watch.waitForState(instance, GameInstanceState::Running)) << describe(instance);
    EXPECT_TRUE(std::filesystem::exists(workFolder_ / "versions" / "G" / "G.jar"));
    EXPECT_TRUE(std::filesystem::exists(workFolder_ / "assets" / "indexes" / "g.json"));
    // Creates the file the game is waiting for. The temporary stream is closed at the end of the
    // statement, so the file is complete before the wait begins.
    std::ofstream(release).put('x');

    ASSERT_TRUE(ended.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(instance, GameInstanceState::Ended));
    const auto last = watch.instance(instance);
    ASSERT_TRUE(last);
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(last->errors.empty()) << last->errors.front().toString();
    // Compares the whole history, so a skipped, repeated or additional state fails the test even
    // if the game ended well.
    EXPECT_EQ(
        watch.history(instance),
        (std::vector<GameInstanceState>{GameInstanceState::Waiting, GameInstanceState::Downloading,
                                        GameInstanceState::Running, GameInstanceState::Ended}));
    // With its only game ended, the game controller must no longer hold up a shutdown.
    EXPECT_TRUE(games->canShutdown());
}

}  // namespace
