/*
 * Launches a small Java test game, or a launch that stops before Java starts, through a
 * GameController and checks what it leaves behind. Results show up in three places: the shared
 * GameInstances store, the counters behind the closed and crashed callbacks, and the test parts
 * that record what the controller asked of them. The fixture joins the controller to a host with
 * its own work folder and to a loopback service that receives crash reports. Flags on the parts
 * pick the step that fails or is skipped, and they have to be set before the launch. A running
 * game reports from other threads, so those tests wait for a callback or a state before they read
 * results.
 */
#include "launcher/core/game/controller/GameController.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/launcher/core/game/controller/GameTestParts.h"

namespace {

using namespace game_test;
using model::GameInstanceState;
using vantor::filesystem::path;

// Path below the configured service address where the controller posts a report: a service at
// /held is asked for /held/crashes/submit_report/.
const char* const kSubmitPath = "/crashes/submit_report/";

// Each test gets its own work folder, so files made by one launch cannot satisfy the checks of
// another.
path freshFolder() {
    std::random_device random;
    auto folder = std::filesystem::temp_directory_path() /
                  ("game_controller_test_" + std::to_string(random()) + std::to_string(random()));
    // The folder must exist before the next line, as canonical fails on a missing path. Resolving
    // links there lets tests compare the recorded directory as plain text.
    std::filesystem::create_directories(folder);
    return path::from_native(std::filesystem::canonical(folder).string());
}

// Sets the values and leaves the rest of the entry at its defaults. An empty list is allowed and
// stands for an entry that adds no arguments.
model::tarvelund_java::ArgumentEntry entry(std::vector<std::string> values) {
    model::tarvelund_java::ArgumentEntry argument;
    argument.value = std::move(values);
    return argument;
}

class GameControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test starts
        // without networking.
        ASSERT_TRUE(vantor::net::initNetworking());
        service.serveStatus(kSubmitPath, 200, "thanks");
        host->work = freshFolder();
        host->java = path::from_native(JAVA_RUNTIME);
        host->queue = vantor::net::NetQueue::create();
        makeController(service.httpUrl(""));
        // The stores live as long as the process; every test starts from empty
        // ones.
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        profiles.write().settings.keepLauncherOpen = false;
        ModelDataStore<model::GameInstances>::Accessor instances;
        instances.write().instances.clear();
        ModelDataStore<model::tarvelund_java::Users>::Accessor users;
        users.write() = model::tarvelund_java::Users{};
    }

    // Replaces the controller with one that reports crashes to another address. Both callbacks are
    // set again because they belong to the controller, while the counters belong to the fixture. A
    // test that needs another service calls this before its launch.
    void makeController(const std::string& crashService) {
        controller = std::make_unique<tarvelund_java::GameController>(
            host, vantor::filesystem::default_filesystem(), parts,
            tarvelund_java::CrashReportSettings{crashService, 5000});
        controller->setGameClosedCallback(closed.function());
        controller->setGameCrashedCallback(crashed.function());
    }

    // A launch of the test game with these game arguments, split over two
    // entries to check that the entries are joined in order.
    model::tarvelund_java::JavaLaunchConfiguration launchOf(std::vector<std::string> gameArgs) {
        model::tarvelund_java::JavaLaunchConfiguration launch;
        launch.id = "test-version";
        launch.mainClass = "TestGame";
        // The middle entry has no values and must vanish when the entries are joined: the result
        // is -Xmx64m, -jar and the jar path, three arguments in all.
        launch.arguments.jvm = {entry({"-Xmx64m"}), entry({}), entry({"-jar", TEST_GAME_JAR})};
        // Half is rounded down, so {"--exit", "0"} is split between the option and its value, and
        // six arguments become three and three. With no arguments both entries are empty.
        auto half = gameArgs.begin() + static_cast<std::ptrdiff_t>(gameArgs.size() / 2);
        launch.arguments.game = {entry({gameArgs.begin(), half}), entry({half, gameArgs.end()})};
        return launch;
    }

    // Starts a launch and returns the id of its record. This relies on launchGame adding the
    // record at the end of the store before it returns, for failed launches too, and on no other
    // launch being started meanwhile.
    std::uint32_t launch(
        const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
        const model::tarvelund_java::TarvelundJavaConfiguration& configuration = {}) {
        controller->launchGame(configuration, launchConfiguration, {{"auth_player_name", "x"}});
        ModelDataStore<model::GameInstances>::Accessor instances;
        return instances.read().instances.back().id;
    }

    // Returns a copy, which is empty when the instance is unknown as well as when it has no
    // errors. Callers assert the size before they index it.
    std::vector<model::LaunchError> errorsOf(std::uint32_t id) {
        auto instance = watch.instance(id);
        return instance ? instance->errors : std::vector<model::LaunchError>{};
    }

    vantor::test::LoopbackService service;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    std::shared_ptr<TestParts> parts = std::make_shared<TestParts>();
    InstanceWatch watch;
    CallCounter closed;
    CallCounter crashed;
    // Declared last and therefore destroyed first, while the counters, the watch and the service
    // still exist.
    std::unique_ptr<tarvelund_java::GameController> controller;
};

TEST_F(GameControllerTest, RunsTheGameThroughItsStatesAndReportsOneCloseAfterAllOutput) {
    parts->keepInstances = true;
    // The game waits for this file, which holds it in the Running state while the checks below are
    // made. Without it the game could end before canShutdown is asked.
    auto release = host->work / "release";
    auto id = launch(launchOf(
        {"--lines", "20", "--wait-for", release.native(), "--flood", "20000", "--exit", "0"}));

    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Running));
    EXPECT_FALSE(controller->canShutdown());
    // The temporary stream closes at the end of the statement, and the game goes on to its flood
    // and exit.
    std::ofstream(release.native()).put('x');

    ASSERT_TRUE(closed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Ended));
    // The whole history is compared, so a skipped, repeated or swapped state fails the test.
    // Downloading is set by TestCallbacks::reportReady.
    EXPECT_EQ(watch.history(id), (std::vector<GameInstanceState>{
                                     GameInstanceState::Waiting, GameInstanceState::Downloading,
                                     GameInstanceState::Running, GameInstanceState::Ended}));
    EXPECT_TRUE(controller->canShutdown());
    EXPECT_EQ(crashed.calls(), 0);
    EXPECT_EQ(closed.calls(), 1);

    auto record = watch.instance(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->directory, host->work.native());
    EXPECT_EQ(record->productId, "tarvelund-java");
    // SetUp emptied the user store, so there is no selected user to take an id from.
    EXPECT_EQ(record->userId, "");
    EXPECT_FALSE(record->crash);

    auto output = parts->callbacksOf(id)->output();
    EXPECT_NE(output.find("[main/INFO]: line 20\n"), std::string::npos);
    EXPECT_NE(output.find("[main/WARN]: warning 20\n"), std::string::npos);
    EXPECT_NE(output.find("[main/INFO]: flood 20000 of 20000\n"), std::string::npos);
    const std::string lastLine = "[main/INFO]: Test game stopping with 0\n";
    // With shorter output the subtraction below would wrap around and substr would throw. The
    // stopping line must be the very end of the text, which shows that the close was reported only
    // after the flood had been read completely.
    ASSERT_GE(output.size(), lastLine.size());
    EXPECT_EQ(output.substr(output.size() - lastLine.size()), lastLine);

    // One launch makes one bridge, which is given the id of a started process and is stopped once
    // by the time the game has ended.
    ASSERT_EQ(parts->bridges.size(), 1u);
    EXPECT_EQ(parts->bridges[0]->pipeText, "B00B");
    EXPECT_NE(parts->bridges[0]->processId, 0u);
    EXPECT_EQ(parts->bridges[0]->stops, 1);
    EXPECT_EQ(host->closeMainWindowCalls, 1);
    EXPECT_EQ(service.requestCount(kSubmitPath), 0u);
}

TEST_F(GameControllerTest, KeepLauncherOpenLeavesTheMainWindowAndAnExitCodeIsNoCrash) {
    {
        // The block ends both accessors before the launch, so neither is still held while the
        // controller works.
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        profiles.write().settings.keepLauncherOpen = true;
        ModelDataStore<model::tarvelund_java::Users>::Accessor users;
        users.write().selectedUserId = "account-1";
        users.write().userMap["account-1"].selectedProfileId = "profile-7";
    }
    // Exit code 3 comes without a crash report line in the output, and that line alone is what
    // makes TestCallbacks deliver crash data.
    auto id = launch(launchOf({"--lines", "1", "--exit", "3"}));
    ASSERT_TRUE(closed.waitForCalls(1));
    EXPECT_TRUE(watch.waitForState(id, GameInstanceState::Ended));
    // The record holds the selected profile of the selected account, not the account key
    // "account-1".
    EXPECT_EQ(watch.instance(id)->userId, "profile-7");
    EXPECT_EQ(host->closeMainWindowCalls, 0);
    EXPECT_EQ(crashed.calls(), 0);
}

TEST_F(GameControllerTest, AGameThatReportedALaunchErrorStaysFailedWhenItEnds) {
    // The error is stored while monitorProcess runs, but the process is still watched. The closed
    // callback therefore comes as usual, and the end of the game must not turn LaunchFailed into
    // Ended.
    parts->reportWhileWatching = true;
    auto id = launch(launchOf({"--exit", "0"}));
    ASSERT_TRUE(closed.waitForCalls(1));
    auto record = watch.instance(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, GameInstanceState::LaunchFailed);
    ASSERT_EQ(record->errors.size(), 1u);
    EXPECT_EQ(record->errors[0].error, model::LaunchErrors::CANT_MONITOR_GAME_OUTPUT);
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(GameControllerTest, ACrashIsKeptSentToTheServiceAndHoldsTheLauncherOpen) {
    auto crashFolder = host->work / "game";
    auto id =
        launch(launchOf({"--lines", "3", "--crash", crashFolder.native(), "--flood", "5000"}));

    ASSERT_TRUE(crashed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Crashed));
    // A crash is announced through the crashed callback in place of the closed one.
    EXPECT_EQ(closed.calls(), 0);
    auto record = watch.instance(id);
    ASSERT_TRUE(record && record->crash);
    // This text comes from the report file the game wrote, so the path was found in the output and
    // the file was read.
    EXPECT_NE(record->crash->crashReport.find("Java Version: "), std::string::npos);

    // The report was sent before the crashed callback ran.
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kSubmitPath);
    Json::Value body;
    std::istringstream in(requests[0].body);
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr));
    EXPECT_EQ(body["product"].asString(), "Tarvelund");
    EXPECT_EQ(body["version"].asString(), "test-version");
    EXPECT_EQ(body["report"].asString(), record->crash->crashReport);
    // The whole value must match: 17.0.2 and 1.8.0_392 pass, while an empty value or one that
    // starts with a letter does not.
    EXPECT_TRUE(std::regex_match(body["environment"]["java.version"].asString(),
                                 std::regex("[0-9][0-9_.]*")))
        << body["environment"]["java.version"].asString();
    EXPECT_EQ(body["environment"]["launcher.version"].asInt(), 21);

    // No game runs, but a crashed instance keeps the launcher open until it is
    // cleared. Asking reads the store and notifies nobody.
    const auto changes = ModelDataStore<model::GameInstances>::instance().changeCounter();
    EXPECT_FALSE(controller->canShutdown());
    EXPECT_EQ(ModelDataStore<model::GameInstances>::instance().changeCounter(), changes);
    {
        // The accessor has to be gone before canShutdown reads the same store below.
        ModelDataStore<model::GameInstances>::Accessor instances;
        instances.write().instances.clear();
    }
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(GameControllerTest, TheCrashReportWaitsOutsideTheLock) {
    // The gate holds back the answer, so the report stays in flight until open is called. That
    // gives the test a fixed moment in which the controller is busy sending.
    auto gate = service.serveGated("/held/crashes/submit_report/", "late");
    makeController(service.httpUrl("/held"));
    auto id = launch(launchOf({"--crash", (host->work / "game").native()}));
    ASSERT_TRUE(gate->waitForInFlight(1));

    // Every lock holder goes through while the report is on its way.
    auto consumer = std::make_shared<NullConsumer>();
    controller->AttachLogConsumer(id, consumer);
    controller->DetachLogConsumer(consumer);
    EXPECT_FALSE(controller->canShutdown());
    // The callback must wait for the service to answer, so it cannot have run while the gate is
    // closed.
    EXPECT_EQ(crashed.calls(), 0);

    gate->open();
    ASSERT_TRUE(crashed.waitForCalls(1));
    EXPECT_TRUE(watch.waitForState(id, GameInstanceState::Crashed));
}

TEST_F(GameControllerTest, LibraryErrorsFailTheLaunchTogetherInOrder) {
    auto launchConfiguration = launchOf({});
    model::tarvelund_java::Library good;
    good.name = "org.test:good:1.0";
    model::tarvelund_java::Library unnamed;
    model::tarvelund_java::Library notCoordinates;
    notCoordinates.name = "not-coordinates";
    model::tarvelund_java::Library sizeless;
    sizeless.name = "org.test:sizeless:1.0";
    // This library has a download with a checksum of full length, but its size is never set.
    sizeless.downloads.emplace();
    sizeless.downloads->artifact.sha1 = std::string(40, 'a');
    launchConfiguration.libraries = {good, unnamed, notCoordinates, sizeless};
    auto id = launch(launchConfiguration);

    EXPECT_TRUE(watch.waitForState(id, GameInstanceState::LaunchFailed));
    auto errors = errorsOf(id);
    // All libraries are checked before the launch fails, so one attempt shows both errors, in list
    // order: the missing name first, then the library without a size. A stop at the first error
    // would give only one.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].error, model::LaunchErrors::CORRUPT_VERSION);
    EXPECT_EQ(errors[1].error, model::LaunchErrors::CORRUPT_VERSION);
    ASSERT_TRUE(errors[0].details && errors[1].details);
    EXPECT_NE(errors[0].details->find("libraries[*].name"), std::string::npos);
    EXPECT_NE(errors[1].details->find("org.test:sizeless:1.0"), std::string::npos);
    // The launch fails before a starter is made, so no preparation begins.
    EXPECT_EQ(parts->startersCreated, 0);
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(GameControllerTest, GameDirectoryAndLogConfigurationChecks) {
    // Prepare then does nothing, so an accepted launch stays in Waiting and no Java process is
    // started.
    parts->prepareReports = false;
    // A case with an error expects exactly that one and ignores directory. A case without one
    // expects the launch to wait in the given directory.
    struct Case {
        std::optional<std::string> gameDir;
        std::optional<std::string> logConfig;
        std::optional<std::string> loggingType;
        std::optional<model::LaunchErrors> error;
        std::string directory;
    };
    auto work = host->work;
    const std::string custom = (work / "custom.xml").native();
    std::ofstream(custom) << "<Configuration/>";
    // No game directory means the work folder, and a relative one is taken from there. The folder
    // "made" is missing but has a parent, so it is created; "missing/child" lacks its parent too
    // and fails. A custom log configuration needs a version whose logging type is log4j2-xml, and
    // the file has to exist.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, work.native()},
        {"games/new", std::nullopt, std::nullopt, std::nullopt, (work / "games").native()},
        {(work / "made").native(), std::nullopt, std::nullopt, std::nullopt,
         (work / "made").native()},
        {(work / "missing" / "child").native(), std::nullopt, std::nullopt,
         model::LaunchErrors::CANT_CREATE_DIRECTORY, ""},
        {std::nullopt, custom, std::nullopt, model::LaunchErrors::LOG_CONFIG_NOT_SUPPORTED, ""},
        {std::nullopt, custom, "other", model::LaunchErrors::LOG_CONFIG_NOT_SUPPORTED, ""},
        {std::nullopt, custom, "log4j2-xml", std::nullopt, work.native()},
        {std::nullopt, (work / "absent.xml").native(), "log4j2-xml",
         model::LaunchErrors::LOG_CONFIG_NOT_A_FILE, ""},
    };
    std::filesystem::create_directories((work / "games").native());
    for (const auto& c : cases) {
        auto label = c.gameDir.value_or("-") + " " + c.logConfig.value_or("-") + " " +
                     c.loggingType.value_or("-");
        model::tarvelund_java::TarvelundJavaConfiguration configuration;
        // The case written "games/new" is launched with "games", the folder created above, so its
        // expected directory is games inside the work folder.
        configuration.gameDir =
            c.gameDir == "games/new" ? std::optional<std::string>("games") : c.gameDir;
        configuration.logConfig = c.logConfig;
        auto launchConfiguration = launchOf({});
        // Without a type the launch gets no logging section at all, which is a different case from
        // a section of type "other".
        if (c.loggingType) {
            model::tarvelund_java::LoggingConfiguration logging;
            logging.type = *c.loggingType;
            logging.argument = "-Dlog4j.configurationFile=${path}";
            logging.file.emplace();
            logging.file->id = "client-1.12.xml";
            logging.file->url = "http://127.0.0.1:1/client-1.12.xml";
            launchConfiguration.logging.emplace();
            (*launchConfiguration.logging)["client"] = logging;
        }
        auto id = launch(launchConfiguration, configuration);
        // Nothing has to be waited for: these checks run before launchGame returns, and a launch
        // that passes them stays in Waiting.
        auto record = watch.instance(id);
        ASSERT_TRUE(record) << label;
        if (c.error) {
            EXPECT_EQ(record->state, GameInstanceState::LaunchFailed) << label;
            ASSERT_EQ(record->errors.size(), 1u) << label;
            EXPECT_EQ(record->errors[0].error, *c.error) << label;
            if (*c.error == model::LaunchErrors::CANT_CREATE_DIRECTORY) {
                // The error carries the path that could not be created and a description of the
                // cause.
                ASSERT_TRUE(record->errors[0].file) << label;
                EXPECT_EQ(record->errors[0].file->path, (work / "missing" / "child").native());
                EXPECT_TRUE(record->errors[0].details) << label;
            }
        } else {
            EXPECT_EQ(record->state, GameInstanceState::Waiting) << label;
            EXPECT_EQ(record->directory, c.directory) << label;
            EXPECT_TRUE(std::filesystem::is_directory(c.directory)) << label;
        }
    }
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(GameControllerTest, ChoosesTheGameJarAndAssetIndexLikeTheVersionFileSays) {
    parts->prepareReports = false;
    // TestParts keeps the instances it is given only with this flag, and the loop below reads
    // them.
    parts->keepInstances = true;
    model::tarvelund_java::DownloadInfo client;
    client.url = "http://127.0.0.1:1/client.jar";
    model::tarvelund_java::AssetIndexInfo index;
    index.id = "index-id";
    index.sha1 = std::string(40, 'b');
    index.size = 12;

    auto plain = launchOf({});
    auto withJar = launchOf({});
    withJar.jar = "other-version";
    withJar.downloads.emplace();
    (*withJar.downloads)["client"] = client;
    auto withDownload = launchOf({});
    // The server entry is there to show that the jar is picked by the key "client" and not by
    // position.
    withDownload.downloads.emplace();
    (*withDownload.downloads)["server"] = client;
    (*withDownload.downloads)["client"] = client;
    withDownload.assets = "assets-name";
    withDownload.assetIndex = index;
    auto withAssets = launchOf({});
    withAssets.assets = "assets-name";

    struct Case {
        model::tarvelund_java::JavaLaunchConfiguration launch;
        std::string jarVersion;
        bool jarDownload;
        std::string assetIndexId;
        bool assetInfo;
    };
    // A jar of another version wins over the client download, so withJar has no stated URL. The id
    // of the asset index wins over the assets name, the name is used when there is no index, and
    // "legacy" when there is neither.
    const Case cases[] = {
        {plain, "test-version", false, "legacy", false},
        {withJar, "other-version", false, "legacy", false},
        {withDownload, "test-version", true, "index-id", true},
        {withAssets, "test-version", false, "assets-name", false},
    };
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
    // A configured Java path replaces the one the host offers.
    configuration.javaDir = "/opt/java/bin/java";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        launch(cases[i].launch, configuration);
        ASSERT_EQ(parts->instances.size(), i + 1);
        const auto& instance = *parts->instances[i];
        EXPECT_EQ(instance.gameJar->versionId, cases[i].jarVersion) << i;
        EXPECT_EQ(instance.gameJar->statedUrl.has_value(), cases[i].jarDownload) << i;
        EXPECT_EQ(instance.assetIndex->getId(), cases[i].assetIndexId) << i;
        EXPECT_EQ(instance.assetIndex->getSha1().has_value(), cases[i].assetInfo) << i;
        EXPECT_EQ(instance.javaPath.native(), "/opt/java/bin/java");
        EXPECT_EQ(instance.jvmArguments,
                  (std::vector<std::string>{"-Xmx64m", "-jar", TEST_GAME_JAR}));
        EXPECT_EQ(instance.placeholders.at("auth_player_name"), "x");
    }
}

TEST_F(GameControllerTest, AGameThatCannotBeWatchedIsNotCountedAsRunning) {
    parts->failMonitoring = true;
    // TestParts otherwise holds the callbacks weakly, and they could be gone before the checks at
    // the end of this test.
    parts->keepCallbacks = true;
    auto id = launch(launchOf({"--exit", "0"}));
    // The closed callback comes although the process could not be watched, so whoever waits for
    // the end of the launch is not left waiting.
    ASSERT_TRUE(closed.waitForCalls(1));
    EXPECT_TRUE(watch.waitForState(id, GameInstanceState::LaunchFailed));
    auto errors = errorsOf(id);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, model::LaunchErrors::CANT_MONITOR_GAME);
    EXPECT_TRUE(controller->canShutdown());
    // The launch is no longer registered: a log window finds nothing to follow.
    auto callbacks = parts->callbacksOf(id);
    ASSERT_TRUE(callbacks);
    controller->AttachLogConsumer(id, std::make_shared<NullConsumer>());
    EXPECT_EQ(callbacks->consumer(), nullptr);
}

TEST_F(GameControllerTest, APreparationThatCannotStartIsAnInternalError) {
    // Prepare throws on the thread that called launchGame. The exception must not leave
    // launchGame, and its text becomes the details of the error.
    parts->throwOnPrepare = true;
    auto id = launch(launchOf({}));
    auto errors = errorsOf(id);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].error, model::LaunchErrors::INTERNAL_ERROR);
    EXPECT_EQ(errors[0].details, "no thread for the preparation");
    EXPECT_EQ(watch.instance(id)->state, GameInstanceState::LaunchFailed);
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(GameControllerTest, LogConsumersFollowTheirInstanceWhilePreparing) {
    parts->prepareReports = false;
    auto id = launch(launchOf({}));
    // A launch that is still preparing does not keep the launcher open.
    EXPECT_TRUE(controller->canShutdown());

    auto window = std::make_shared<NullConsumer>();
    // Only one launch exists, so this id belongs to nobody and the window must not end up at
    // another instance.
    controller->AttachLogConsumer(id + 100, window);
    auto callbacks = parts->callbacksOf(id);
    ASSERT_TRUE(callbacks);
    EXPECT_EQ(callbacks->consumer(), nullptr);
    controller->AttachLogConsumer(id, window);
    EXPECT_EQ(callbacks->consumer(), window);
    // Detaching goes by identity: a consumer that was never attached must not remove the one that
    // is.
    controller->DetachLogConsumer(std::make_shared<NullConsumer>());
    EXPECT_EQ(callbacks->consumer(), window);
    controller->DetachLogConsumer(window);
    EXPECT_EQ(callbacks->consumer(), nullptr);
}

}  // namespace
