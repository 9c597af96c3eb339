// The running-game callbacks with the real Java test game, started through the
// game controller with a starter that prepares nothing but a natives folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/game/bridge/BridgeFolder.h"
#include "launcher/core/game/callbacks/CrashReportSearch.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/controller/TarvelundInstance.h"
#include "launcher/core/game/parts/JavaGameLaunchParts.h"
#include "launcher/core/game/parts/LaunchBridge.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/fixtures/real_game/NativesOnlyStarter.h"
#include "tests/launcher/core/game/callbacks/CallbacksTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using namespace tarvelund_java;
using namespace callbacks_test;
using game_test::NativesOnlyStarter;
using game_test::StarterOptions;
using model::GameInstanceState;
using vantor::filesystem::path;

// Runs whole launches against a real controller. Its parts use a starter that only prepares
// natives and a factory that keeps every bridge it makes, so a test can inspect a bridge after its
// game has ended. Crash reports go to a service on the local machine, and the two counters tell a
// normal close from a crash. The launch runs alongside the test, so each test waits for a call, a
// state or an entry before it checks results.
class RunningGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        // The store is shared by the process, so instances from earlier tests must not remain.
        clearInstances();
        // Crash submissions are answered locally with success, and the service keeps the requests
        // for a test to count.
        service.serveStatus("/crashes/submit_report/", 200, "thanks");
        host->work = folder.at();
        host->java = path::from_native(JAVA_RUNTIME);
        host->queue = vantor::net::NetQueue::create();
        auto parts = std::make_shared<JavaGameLaunchParts>(
            [this](auto, std::shared_ptr<TarvelundInstance> instance,
                   std::shared_ptr<GameCallbacks> callbacks, auto&) {
                // The options are read when a launch asks for its starter, so a test has to change
                // them before calling launch() and may change them between launches.
                return std::make_shared<NativesOnlyStarter>(std::move(instance),
                                                            std::move(callbacks), options);
            },
            [this] {
                auto bridge = std::make_shared<LaunchBridge>();
                // The list is filled inside the launch, while a test may be reading it, so both
                // sides take this mutex.
                std::lock_guard lock(bridgesMutex);
                bridges.push_back(bridge);
                return bridge;
            });
        controller =
            std::make_unique<GameController>(host, vantor::filesystem::default_filesystem(), parts,
                                             CrashReportSettings{service.httpUrl(""), 5000});
        controller->setGameClosedCallback(closed.function());
        controller->setGameCrashedCallback(crashed.function());
    }

    // Launches the test game and attaches the consumer as soon as the game is
    // prepared (the log window opening).
    std::uint32_t launch(std::vector<std::string> gameArguments) {
        auto id = game_test::launchTestGame(*controller, TEST_GAME_JAR, std::move(gameArguments));
        // Entries made before this call are not lost: they stay pending and are delivered once the
        // consumer is attached.
        controller->AttachLogConsumer(id, consumer);
        return id;
    }

    bool hasEntry(const std::string& message) {
        for (const auto& entry : consumer->entries()) {
            if (entry.message == message) {
                return true;
            }
        }
        return false;
    }

    bool nativesRemoved() const {
        // The name has to be the one the starter gives its natives folder; with another name this
        // check would pass without proving anything.
        return !std::filesystem::exists((folder.at() / "bin" / "0000-1111-2222-3333").native());
    }

    // Waits for the exit entry, the last one a consumer receives.
    void waitForExitEntry(const std::string& message) {
        // A failed ASSERT leaves only this helper, so the calling test would carry on after it.
        ASSERT_TRUE(consumer->waitFor([&](const std::vector<LogEntry>& entries) {
            return !entries.empty() && entries.back().message == message;
        })) << message;
        auto last = consumer->entries().back();
        EXPECT_EQ(last.source, LogEntry::Source::Launcher);
        EXPECT_EQ(last.logger, "monitor");
        EXPECT_EQ(last.thread, "Process Monitor");
    }

    // Members are destroyed in reverse order, so the folder, the service, the host and the options
    // outlive the controller that works with them.
    TempFolder folder;
    vantor::test::LoopbackService service;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    StarterOptions options;
    std::unique_ptr<GameController> controller;
    std::shared_ptr<RecordingConsumer> consumer = std::make_shared<RecordingConsumer>();
    InstanceWatch watch;
    CallCounter closed;
    CallCounter crashed;
    std::mutex bridgesMutex;
    std::vector<std::shared_ptr<LaunchBridge>> bridges;
};

TEST_F(RunningGameTest, PlainOutputReachesTheConsumerAndANormalEndIsRecorded) {
    // The token has 12 characters, counting its colon, and is therefore expected back as 12 #
    // signs.
    auto id = launch({"--lines", "3", "--token", "secret:token", "--exit", "0"});
    ASSERT_TRUE(closed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Ended));
    waitForExitEntry("Process ended with exit code 0");

    EXPECT_TRUE(hasEntry("Natives are ready"));
    EXPECT_TRUE(hasEntry("[main/INFO]: line 3"));
    EXPECT_TRUE(hasEntry("(Session ID is token:############)"));
    // Looks through every entry, not just the session line, so the token may not slip out by
    // another route.
    for (const auto& entry : consumer->entries()) {
        EXPECT_EQ(entry.message.find("secret"), std::string::npos) << entry.message;
    }
    // The full list of states matters here: it shows that none was skipped, repeated or reached
    // out of order.
    EXPECT_EQ(watch.history(id), (std::vector<GameInstanceState>{
                                     GameInstanceState::Waiting, GameInstanceState::Downloading,
                                     GameInstanceState::Running, GameInstanceState::Ended}));
    EXPECT_FALSE(watch.instance(id)->crash);
    EXPECT_TRUE(nativesRemoved());
    EXPECT_EQ(crashed.calls(), 0);
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(RunningGameTest, Log4jEventsKeepTheirFieldsAndAMalformedOneIsReported) {
    // Must be set before the launch, because the starter takes its options at that point.
    options.log4j = true;
    auto id = launch({"--log4j"});
    ASSERT_TRUE(closed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Ended));
    waitForExitEntry("Process ended with exit code 0");

    std::vector<LogEntry> game;
    for (const auto& entry : consumer->entries()) {
        if (entry.source == LogEntry::Source::Game) {
            game.push_back(entry);
        }
    }
    // Four of the events can be parsed and one cannot. The malformed one still counts as game
    // output, since its raw text is passed on.
    ASSERT_EQ(game.size(), 5u);
    EXPECT_EQ(game[0].message, "Loading the world");
    EXPECT_EQ(game[0].level, LogEntry::Level::Info);
    EXPECT_EQ(game[0].logger, "net.tarvelund.Client");
    EXPECT_EQ(game[0].thread, "Render thread");
    // The timestamp is in milliseconds and the entry counts ticks of 100 nanoseconds, hence the
    // factor of 10,000.
    EXPECT_EQ(game[0].timestamp.time_since_epoch().count(), 1700000000123LL * 10'000);
    EXPECT_EQ(game[1].level, LogEntry::Level::Warn);
    EXPECT_EQ(game[1].timestamp.time_since_epoch().count(), 10'000);
    // The throwable's text follows the message in the same entry, after a line break.
    EXPECT_EQ(game[2].message, "Connection lost\njava.io.IOException: reset\n\tat Net.read");
    EXPECT_EQ(game[2].level, LogEntry::Level::Error);
    EXPECT_EQ(game[3].message, "(Session ID is token:################)");
    // The malformed event comes back whole, beside the parser's complaint.
    EXPECT_EQ(game[4].level, LogEntry::Level::Error);
    EXPECT_EQ(game[4].logger, "game");
    EXPECT_NE(game[4].message.find("unclosed"), std::string::npos);
    // The parser's error comes as a separate entry from the monitor, so it is not among the game's
    // five.
    EXPECT_TRUE(consumer->waitFor([](const std::vector<LogEntry>& entries) {
        for (const auto& entry : entries) {
            if (entry.logger == "monitor" && entry.message.rfind("XML_ERROR_", 0) == 0) {
                return true;
            }
        }
        return false;
    }));
    // Plain text that never made an event is handed over as it is at the exit.
    bool handedOver = false;
    // This text was waiting for an event end that never came. It keeps its line breaks because it
    // is not split into lines, and its source is the launcher, which kept it out of the game
    // entries counted above.
    for (const auto& entry : consumer->entries()) {
        handedOver = handedOver || (entry.source == LogEntry::Source::Launcher &&
                                    entry.message == "\n[main/INFO]: Test game stopping with 0\n");
    }
    EXPECT_TRUE(handedOver);
}

TEST_F(RunningGameTest, ACrashReadsTheReportTheGameNamed) {
    auto id = launch({"--report-crash", folder.at().native()});
    // A crash is signalled through its own callback, and the closed counter must stay at 0, as
    // checked below.
    ASSERT_TRUE(crashed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Crashed));
    waitForExitEntry("Process crashed with exit code 255");
    EXPECT_EQ(consumer->entries().back().level, LogEntry::Level::Fatal);
    auto record = watch.instance(id);
    ASSERT_TRUE(record && record->crash);
    EXPECT_EQ(record->crash->versionId, "1.20-test");
    EXPECT_EQ(record->crash->crashReportFile,
              (folder.at() / "crash-reports" / "crash-marked.txt").nativeString());
    // Only the heading is compared, as a prefix, since the rest of the report is of no interest
    // here.
    EXPECT_EQ(record->crash->crashReport.rfind("---- Tarvelund Crash Report ----\n", 0), 0u);
    EXPECT_TRUE(nativesRemoved());
    EXPECT_EQ(closed.calls(), 0);
    // One crash must lead to exactly one submission.
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(RunningGameTest, ARuntimeCrashReadsTheErrorLogTheRuntimeNamed) {
    // With log4j the runtime's text is still pending at the exit; plain output
    // has it in its last two lines, the last one unfinished.
    for (bool log4j : {true, false}) {
        options.log4j = log4j;
        // Without a new consumer, the exit entry of the first round could satisfy the wait in the
        // second.
        consumer = std::make_shared<RecordingConsumer>();
        auto id = launch({"--runtime-crash"});
        ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Crashed)) << log4j;
        waitForExitEntry("Process crashed with exit code 134");
        auto record = watch.instance(id);
        ASSERT_TRUE(record && record->crash) << log4j;
        // The runtime puts its own process number in the file name, so only the folder and the
        // start of the name can be checked.
        auto file = path::from_native(record->crash->crashReportFile);
        EXPECT_EQ(file.parent_path(), folder.at()) << log4j;
        EXPECT_EQ(file.filename().rfind("hs_err_pid", 0), 0u) << log4j;
        EXPECT_NE(record->crash->crashReport.find("SIGSEGV"), std::string::npos) << log4j;
    }
    // The counter runs across both rounds, so it reaches 2 only if each of them reported its
    // crash.
    ASSERT_TRUE(crashed.waitForCalls(2));
}

TEST_F(RunningGameTest, ANonZeroExitWithoutAReportIsACrashWithOnlyTheVersion) {
    // This file really exists and can be read, so an empty report below means that its location
    // was refused, not that it could not be opened.
    auto outside = folder.write("outside/passwords.txt", "hunter2");
    struct Case {
        std::vector<std::string> arguments;
        std::string exitEntry;
    } cases[] = {
        {{"--exit", "3"}, "Process crashed with exit code 3"},
        {{"--crash-outside", outside.native()}, "Process crashed with exit code 255"},
    };
    // One game names no report and the other names a file outside its folder. Both must end with
    // the same record: a crash that holds the version and nothing else.
    for (const auto& item : cases) {
        consumer = std::make_shared<RecordingConsumer>();
        auto id = launch(item.arguments);
        ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Crashed));
        waitForExitEntry(item.exitEntry);
        auto record = watch.instance(id);
        ASSERT_TRUE(record && record->crash);
        EXPECT_EQ(record->crash->versionId, "1.20-test");
        EXPECT_EQ(record->crash->crashReport, "");
        EXPECT_EQ(record->crash->crashReportFile, "");
    }
    ASSERT_TRUE(crashed.waitForCalls(2));
}

TEST_F(RunningGameTest, AGameThatCannotStartFailsAndLeavesNoNativesFolder) {
    // Nothing exists at this path, so starting the process itself fails after the natives have
    // been prepared.
    host->java = folder.at() / "no-java" / "java";
    // Replaces the fixture's controller with one that has no bridge factory. The closed callback
    // belongs to a controller, so it has to be set again on the new one.
    controller = std::make_unique<GameController>(
        host, vantor::filesystem::default_filesystem(),
        std::make_shared<JavaGameLaunchParts>(
            [this](auto, std::shared_ptr<TarvelundInstance> instance,
                   std::shared_ptr<GameCallbacks> callbacks, auto&) {
                return std::make_shared<NativesOnlyStarter>(std::move(instance),
                                                            std::move(callbacks), options);
            }),
        CrashReportSettings{service.httpUrl(""), 5000});
    controller->setGameClosedCallback(closed.function());
    auto id = launch({});
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::LaunchFailed));
    auto record = watch.instance(id);
    // There must be one error, not a second for the clean-up, and its details must say something
    // about the cause.
    ASSERT_EQ(record->errors.size(), 1u);
    EXPECT_EQ(record->errors[0].error, model::LaunchErrors::CANT_RUN_JAVA);
    EXPECT_TRUE(record->errors[0].details && !record->errors[0].details->empty());
    // The failure is reported from the start task; the natives go with it.
    ASSERT_TRUE(closed.waitForCalls(1));
    EXPECT_TRUE(nativesRemoved());
    EXPECT_TRUE(controller->canShutdown());
}

TEST_F(RunningGameTest, ALaunchStillPreparingWhenItsControllerGoesReachesItNoMore) {
    std::promise<void> ready;
    // The two promises fix the order of events. The starter holds its report back until the first
    // is fulfilled, and the second tells the test that the report was made.
    options.reportWhen = ready.get_future().share();
    options.reported = std::make_shared<std::promise<void>>();
    auto reported = options.reported->get_future();
    auto id = launch({"--exit", "0"});
    // The controller has to be gone before the starter is released; the other way round, the game
    // could start before the controller is destroyed.
    controller.reset();
    ready.set_value();
    ASSERT_EQ(reported.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The report was recorded; no game was started for a controller that is gone.
    EXPECT_TRUE(watch.waitForState(id, GameInstanceState::Downloading));
    EXPECT_EQ(closed.calls(), 0);
}

TEST_F(RunningGameTest, TheGameAndTheLauncherTalkOverTheBridgeUntilTheGameExits) {
    LogCapture log;
    auto release = folder.at() / "release";
    // The game stays alive until the release path exists. That keeps the bridge open while the
    // counters are checked, and lets the test decide when the game exits.
    auto id = launch({"--bridge", "3", "--wait-for", release.native()});
    // The game prints the two start commands' payloads exactly as it got them.
    ASSERT_TRUE(consumer->waitFor([](const std::vector<LogEntry>& entries) {
        int seen = 0;
        for (const auto& entry : entries) {
            // Each matching line adds one, so two payloads bring the count to 2. Lines that match
            // neither add nothing.
            seen += entry.message == "bridge: received 0000000001" ||
                    entry.message == "bridge: received 030000000000000000";
        }
        return seen == 2;
    }));
    std::shared_ptr<LaunchBridge> bridge;
    {
        std::lock_guard lock(bridgesMutex);
        ASSERT_EQ(bridges.size(), 1u);
        // The test's own reference keeps the bridge readable after the game and its launch are
        // over.
        bridge = bridges[0];
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The flag offers nothing to wait on, so it is polled every 5 milliseconds, with a deadline of
    // 60 seconds so that a silent game fails the test instead of hanging it.
    while (!bridge->commandHandler().isClientExiting() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(bridge->commandHandler().isClientExiting());
    EXPECT_EQ(bridge->commandHandler().telemetryEventsReceived(), 3u);
    EXPECT_TRUE(log.contains("Client has sent shutdown message"));

    // Creating the path is the signal itself; the game may exit from here on.
    std::filesystem::create_directories(release.native());
    ASSERT_TRUE(closed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Ended));
    // The event sent after the exit notice was never read, and the sockets
    // went with the bridge.
    EXPECT_EQ(bridge->commandHandler().telemetryEventsReceived(), 3u);
    std::string pid;
    for (const auto& entry : consumer->entries()) {
        if (entry.message.rfind("bridge: connected as ", 0) == 0) {
            // The game prints its process number when it connects, and the socket names below end
            // in that number.
            pid = entry.message.substr(std::string("bridge: connected as ").size());
        }
    }
    // With an empty number the names below would match no socket, and the checks that they are
    // gone would pass without meaning.
    ASSERT_FALSE(pid.empty());
    std::string problem;
    const auto sockets = GameBridge::bridgeFolder(problem);
    ASSERT_TRUE(problem.empty()) << problem;
    EXPECT_FALSE(std::filesystem::exists((sockets / ("in_B00B_" + pid)).native()));
    EXPECT_FALSE(std::filesystem::exists((sockets / ("out_B00B_" + pid)).native()));
}

TEST_F(RunningGameTest, ABridgeFolderSomeoneElseMadeIsUsedByNeitherSide) {
    // The user's runtime folder holds a link, in the bridge folder's place, to
    // another user's open folder.
    const auto run = folder.at() / "run";
    const auto attacker = folder.at() / "attacker";
    std::filesystem::create_directory(run.native());
    // The runtime folder itself is private to its owner, so a refusal can only be due to the link
    // placed inside it.
    std::filesystem::permissions(run.native(), std::filesystem::perms::owner_all);
    std::filesystem::create_directory(attacker.native());
    std::filesystem::permissions(attacker.native(), std::filesystem::perms::all);
    std::filesystem::create_directory_symlink(attacker.native(),
                                              (run / "tarvelund-bridge").native());
    test_support::ScopedEnvironment environment;
    // Set before the launch so that the launcher and the game it starts both look in this folder.
    environment.set("XDG_RUNTIME_DIR", run.native());
    LogCapture log;

    const auto id = launch({"--bridge", "3"});

    // Refusing the folder costs only the bridge: the game still runs and ends normally.
    ASSERT_TRUE(closed.waitForCalls(1));
    ASSERT_TRUE(watch.waitForState(id, GameInstanceState::Ended));
    // The launcher's half of the check: its pipe server names the folder and the reason in the
    // log.
    EXPECT_TRUE(log.contains("PipeServer will not use the folder " +
                             (run / "tarvelund-bridge").native() + ": it is a link"));
    bool refused = false;
    for (const auto& entry : consumer->entries()) {
        // The game's half: it prints its own refusal with the same reason, and no entry may say
        // that it connected.
        refused = refused || entry.message == "bridge: refused " +
                                                  (run / "tarvelund-bridge").native() +
                                                  ": it is a link";
        EXPECT_NE(entry.message.rfind("bridge: connected", 0), 0u) << entry.message;
    }
    EXPECT_TRUE(refused) << "the game checked the folder itself";
    // Had either side followed the link, its sockets would have been created in the link's target.
    EXPECT_TRUE(std::filesystem::is_empty(attacker.native()));
}

}  // namespace
