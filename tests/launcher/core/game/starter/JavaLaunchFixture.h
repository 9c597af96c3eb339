/*
 * Prepares a complete launch in SetUp: content is published first, then the manager starts and the
 * two controllers are built on top of it. A test calls resolve, which stores a profile, downloads
 * its version files and returns the resolved launch, and hands that to launchAndWait, which
 * returns the instance id once the launch is over. The publish method remembers the bytes it
 * serves, and the version texts take their sizes and digests from that copy, so a file must be
 * published before a text that names it is built.
 */
#pragma once
// A Java game version published on a loopback content service (a manifest, a
// version that inherits from another, the client jar, a library jar, a natives
// archive, an asset index with its objects and a log configuration) and the
// real launch parts around a game controller, for launches that install
// everything and start a real Java runtime.

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/controller/JavaGameController.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/starter/JavaClientStarter.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/utils/eventthread/EventThread.h"
#include "tests/fixtures/game_watch/GameWatch.h"
#include "tests/fixtures/real_game/RealGameController.h"
#include "tests/launcher/core/controller/VersionServiceFixture.h"
#include "tests/launcher/core/game/starter/ZipFixture.h"

#include <fstream>
#include <iterator>
#include <string>

namespace starter_test {

namespace fs = vantor::filesystem;

// Binary mode keeps the bytes as they are, which the digests depend on. A file that cannot be
// opened gives an empty string.
inline std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using LaunchHost = game_test::LoopbackLaunchHost;

// The published content; sizes and digests go into the version file.
struct PublishedFile {
    std::string route;
    std::string bytes;
};

class JavaLaunchTest : public testing_support::VersionServiceTest {
protected:
    void SetUp() override {
        VersionServiceTest::SetUp();
        {
            // The instance list belongs to a store shared by the whole process, so entries of
            // earlier tests would still be in it. The block releases the accessor before the
            // launch parts begin to use the store.
            ModelDataStore<model::GameInstances>::Accessor instances;
            instances.write().instances.clear();
        }
        events.start();
        publishContent();
        // The content has to be in place before the manager asks for the manifest. The wait below
        // then holds the test until B is known as the release.
        startManager();
        ASSERT_TRUE(waitForManifest("release", "B"));
        // The system is given as fixed values instead of being asked from the machine, so the
        // "linux" natives of version A are chosen wherever the test runs.
        versions = std::make_unique<controller::JavaGameController>(
            *manager, fs::default_filesystem(), workDirectory, lockDirectory,
            launch::SystemIdentity{"linux", "6.1", "x86_64"});

        // The host must have the work folder and the queue before the game controller is built
        // around it.
        host->work = workDirectory;
        host->queue = queue;
        // The first address is the root for asset objects and matches the routes that
        // publishContent uses for them.
        games = game_test::makeRealGameController(
            host, events,
            {service.caBundlePath(), service.httpsUrl("/objects/"), service.httpsUrl("")}, ended);
    }

    void TearDown() override {
        // The game controller was given the event thread, so it has to go before that thread
        // stops; the base class comes last because it set up what both controllers use.
        games.reset();
        versions.reset();
        events.stop();
        VersionServiceTest::TearDown();
    }

    // Publishing a route again replaces the remembered bytes, so texts built earlier would then
    // carry an outdated size and digest.
    std::string publish(const std::string& route, const std::string& bytes) {
        service.serveBytes(route, bytes);
        published[route] = bytes;
        return service.httpsUrl(route);
    }
    // Builds the JSON object that describes a download. For a route with 3 bytes it holds their
    // SHA-1, the size 3 and the full URL. A route that was not published makes at() throw.
    std::string download(const std::string& route) const {
        const std::string& bytes = published.at(route);
        return "{\"sha1\": \"" + vashel::sha1Hex(bytes) +
               "\", \"size\": " + std::to_string(bytes.size()) + ", \"url\": \"" +
               service.httpsUrl(route) + "\"}";
    }

    void publishContent() {
        publish("/files/client.jar", readBytes(LAUNCH_CLIENT_JAR));
        publish("/files/launchlib-1.0.jar", readBytes(LAUNCH_LIBRARY_JAR));
        // The archive is written beside the work folder, not in it, and the process id in its name
        // keeps test programs running at the same time apart. Only its bytes are needed, so it is
        // removed after publishing.
        const std::string zipFile =
            workFolder_.string() + "/../natives-" + std::to_string(::getpid()) + ".zip";
        // The manifest entry gives the exclude rule of version A something to leave out.
        ASSERT_TRUE(writeZip(zipFile, {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                       {"libgame_native.so", "native-bytes"}}));
        publish("/files/natives-linux.jar", readBytes(zipFile));
        std::filesystem::remove(zipFile);
        publish("/files/client-e2e.xml", "<Configuration status=\"WARN\"/>\n");

        std::string objects;
        for (const auto& [name, bytes] : assets) {
            // An object is served under the first two digits of its hash and then the whole hash,
            // so a hash starting with ab is found at /objects/ab/ab and so on.
            const std::string hash = vashel::sha1Hex(bytes);
            publish("/objects/" + hash.substr(0, 2) + "/" + hash, bytes);
            // The comma goes in front of each entry except the first, for which the collected text
            // is still empty.
            objects += std::string(objects.empty() ? "" : ",") + "\"" + name + "\": {\"hash\": \"" +
                       hash + "\", \"size\": " + std::to_string(bytes.size()) + "}";
        }
        // The index comes after the objects because it lists their hashes, and before version A
        // because that lists the digest of the index.
        publish("/indexes/e2e.json", "{\"virtual\": true, \"objects\": {" + objects + "}}");

        // Version A carries all the files. The size and digest of each one come from the published
        // bytes, so an intact download matches its description.
        const std::string versionA = R"({"id": "A", "type": "release",
  "releaseTime": "2026-01-01T00:00:00Z", "mainClass": "LaunchCheckGame", "assets": "e2e",
  "assetIndex": {"id": "e2e", "totalSize": 10,
                 "sha1": ")" + vashel::sha1Hex(published.at("/indexes/e2e.json")) +
                                     R"(", "size": )" +
                                     std::to_string(published.at("/indexes/e2e.json").size()) +
                                     R"(, "url": ")" + service.httpsUrl("/indexes/e2e.json") +
                                     R"("},
  "downloads": {"client": )" + download("/files/client.jar") +
                                     R"(},
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
              "file": {"id": "client-e2e.xml", "sha1": ")" +
                                     vashel::sha1Hex(published.at("/files/client-e2e.xml")) +
                                     R"(", "size": )" +
                                     std::to_string(published.at("/files/client-e2e.xml").size()) +
                                     R"(, "url": ")" + service.httpsUrl("/files/client-e2e.xml") +
                                     R"("}}},
  "arguments": {"game": ["--assetsDir", "${game_assets}", "--token", "${auth_access_token}"],
                "jvm": ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"]},
  "libraries": [
    {"name": "test.launch:launchlib:1.0", "downloads": {"artifact": )" +
                                     download("/files/launchlib-1.0.jar") + R"(}},
    {"name": "test.launch:natives:1.0", "natives": {"linux": "natives-linux"},
     "extract": {"exclude": ["META-INF/"]},
     "downloads": {"classifiers": {"natives-linux": )" +
                                     download("/files/natives-linux.jar") + R"(}}}
  ]})";
        // B names no files and no JVM arguments. Its jar, libraries, assets and log configuration
        // have to come from A, so each launch of B also tests the inheritance.
        const std::string versionB = R"({"id": "B", "type": "release", "inheritsFrom": "A",
  "releaseTime": "2026-02-01T00:00:00Z", "mainClass": "LaunchCheckGame",
  "arguments": {"game": ["--fromB"]}})";
        // Publishing a version returns the URL that its manifest entry needs, so both versions are
        // served before the manifest that points to them.
        serveManifest("{\"latest\": {\"release\": \"B\"}, \"versions\": [" +
                      entry("A", publishVersion("A", versionA)) + ", " +
                      entry("B", publishVersion("B", versionB)) + "]}");
    }

    static std::string entry(const std::string& id, const std::string& url) {
        return "{\"id\": \"" + id +
               "\", \"type\": \"release\", \"time\": \"2026-01-01T00:00:00Z\", " +
               "\"releaseTime\": \"2026-01-01T00:00:00Z\", \"url\": \"" + url + "\"}";
    }

    // The launch of configuration "e2e" with everything its versions need.
    controller::ResolvedLaunch resolve(std::optional<std::string> javaDir = JAVA_RUNTIME) {
        // The base class is spelled out because the new variable would hide the function of the
        // same name in its own initializer.
        auto configuration = testing_support::VersionServiceTest::configuration("custom", "B");
        configuration.javaDir = javaDir;
        configuration.javaArgs = "-Xmx64m";
        {
            // The controller is given only the name "e2e" below, so the profile has to be in the
            // store before the download is asked for.
            ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
            profiles.write().profiles["e2e"] = configuration;
        }
        // Both callbacks fill the same promise, which accepts one value only. A failure arrives as
        // text with its message, so the comparison below shows the reason.
        testing_support::Outcome outcome;
        versions->downloadConfiguration(
            "e2e", [&] { outcome.promise.set_value("ok"); },
            [&](const std::string& error) { outcome.promise.set_value("error:" + error); });
        EXPECT_EQ(outcome.wait(), "ok");
        auto resolved = versions->resolveLaunch("e2e");
        EXPECT_TRUE(std::holds_alternative<controller::ResolvedLaunch>(resolved));
        // If the result holds something else, get throws and ends the test here, although the
        // check above lets it go on.
        return std::get<controller::ResolvedLaunch>(resolved);
    }

    // Launches and waits until the instance has ended one way or another and
    // the controller has heard of it.
    std::uint32_t launchAndWait(const controller::ResolvedLaunch& launch) {
        // The count is taken before the launch, so calls left from earlier launches are not
        // mistaken for this one.
        const int ends = ended.calls();
        games->launchGame(launch.configuration, launch.launchConfiguration, launch.placeholders);
        std::uint32_t id = 0;
        {
            ModelDataStore<model::GameInstances>::Accessor instances;
            // The newest instance is the last one. This relies on launchGame having added it
            // before returning and on no other launch being started meanwhile.
            id = instances.read().instances.back().id;
        }
        // An id that is not in the list gives false, so the wait simply goes on.
        EXPECT_TRUE(watch.waitFor([id](const model::GameInstances& all) {
            for (const auto& instance : all.instances) {
                if (instance.id == id) {
                    return instance.state == model::GameInstanceState::Ended ||
                           instance.state == model::GameInstanceState::Crashed ||
                           instance.state == model::GameInstanceState::LaunchFailed;
                }
            }
            return false;
        })) << "instance "
            << id;
        // A launch that failed never had a running game, so no call is expected and waiting for
        // one would fail. After the other two states the model may show the end before the
        // callback has run, so the call is awaited too.
        if (watch.instance(id)->state != model::GameInstanceState::LaunchFailed) {
            EXPECT_TRUE(ended.waitForCalls(ends + 1));
        }
        return id;
    }

    // The contents differ from each other, so there are three different hashes and three objects
    // to fetch.
    const std::map<std::string, std::string> assets = {{"sounds/step.ogg", "step-sound"},
                                                       {"sounds/rain.ogg", "rain-sound"},
                                                       {"lang/en.json", "{\"hello\": \"Hello\"}"}};

    EventThread events;
    std::shared_ptr<LaunchHost> host = std::make_shared<LaunchHost>();
    std::unique_ptr<controller::JavaGameController> versions;
    std::unique_ptr<tarvelund_java::GameController> games;
    game_test::InstanceWatch watch;
    // Calls of the controller's closed and crashed callbacks.
    game_test::CallCounter ended;
    // Maps each route to the bytes served there.
    std::map<std::string, std::string> published;
    // Stays without a value here, and the version controller is built with it as it is.
    std::optional<fs::path> lockDirectory;
};

}  // namespace starter_test
