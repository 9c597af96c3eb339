#pragma once
// Test doubles of the Java game's parts around the game controller. The
// starter runs a real Java process (the test game); the callbacks collect its
// output and find a crash report the way the game announces it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/controller/GameLaunchParts.h"
#include "launcher/core/game/controller/LauncherHost.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/game_watch/GameWatch.h"

namespace game_test {

using namespace tarvelund_java;

// A consumer that takes nothing.
class NullConsumer : public LogConsumer {
public:
    void consume(LogEntryList&) override {}
};

class TestHost : public LauncherHost {
public:
    vantor::filesystem::path workDirectory() const override { return work; }
    std::optional<vantor::filesystem::path> javaRuntimePath() const override { return java; }
    std::shared_ptr<vantor::net::NetQueue> netQueue() const override { return queue; }
    void closeMainWindow() override { ++closeMainWindowCalls; }

    vantor::filesystem::path work;
    std::optional<vantor::filesystem::path> java;
    std::shared_ptr<vantor::net::NetQueue> queue;
    std::atomic<int> closeMainWindowCalls{0};
};

class TestCallbacks : public GameCallbacks, public std::enable_shared_from_this<TestCallbacks> {
public:
    // failMonitoring: monitorProcess gives up; reportWhileWatching: it reports
    // a launch error but still watches the game.
    TestCallbacks(std::uint32_t id, GameController& controller, bool failMonitoring,
                  bool reportWhileWatching)
        : id_(id),
          controller_(controller),
          failMonitoring_(failMonitoring),
          reportWhileWatching_(reportWhileWatching) {}

    void reportLaunchErrors(const std::vector<model::LaunchError>& errors) override;
    bool monitorProcess(std::shared_ptr<Process> process, ClosedFunction closed) override;
    void SetLogConsumer(std::shared_ptr<LogConsumer> consumer) override;
    void clearLogConsumer() override;
    void addLogEntry(LogEntry) override {}
    void enableLog4jParsing() override {}
    void addTempFolder(vantor::filesystem::path) override {}
    void onGameReady() override { reportReady(); }

    // The readiness report: state Downloading, store released, then the call.
    void reportReady();
    void takeOutput(const std::string& chunk);
    std::string output() const;
    std::shared_ptr<LogConsumer> consumer() const;

private:
    std::shared_ptr<model::CrashData> findCrash() const;

    std::uint32_t id_;
    GameController& controller_;
    bool failMonitoring_;
    bool reportWhileWatching_;
    mutable std::mutex mutex_;
    std::string output_;
    std::string versionId_;
    std::shared_ptr<Process> process_;
    std::shared_ptr<LogConsumer> consumer_;
};

class TestStarter : public ClientStarter {
public:
    TestStarter(std::shared_ptr<TarvelundInstance> instance,
                std::shared_ptr<TestCallbacks> callbacks, bool throwOnPrepare, bool reports)
        : instance_(std::move(instance)),
          callbacks_(std::move(callbacks)),
          throwOnPrepare_(throwOnPrepare),
          reports_(reports) {}

    void Prepare() override;
    std::future<Started> Start() override;

private:
    std::shared_ptr<TarvelundInstance> instance_;
    std::shared_ptr<TestCallbacks> callbacks_;
    bool throwOnPrepare_;
    bool reports_;
};

class TestBridge : public GameBridgeWorker {
public:
    void startBridge(const std::string& pipeText, std::uint64_t processId) override;
    void stopBridge() override { ++stops; }

    std::string pipeText;
    std::atomic<std::uint64_t> processId{0};
    std::atomic<int> stops{0};
};

class TestParts : public GameLaunchParts {
public:
    std::shared_ptr<GameCallbacks> createCallbacks(std::uint32_t instanceId,
                                                   vantor::filesystem::base_filesystem& filesystem,
                                                   const std::string& versionId,
                                                   GameController& controller) override;
    std::shared_ptr<ClientStarter> createClientStarter(
        std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
        std::shared_ptr<GameCallbacks> callbacks,
        vantor::filesystem::base_filesystem& filesystem) override;
    std::shared_ptr<GameBridgeWorker> createBridge() override;

    std::shared_ptr<TestCallbacks> callbacksOf(std::uint32_t instanceId) const;

    bool failMonitoring = false;
    bool reportWhileWatching = false;
    bool throwOnPrepare = false;
    // Kept only when asked: a held instance keeps its game's parts alive.
    bool keepInstances = false;
    // Callbacks are held weakly unless asked, so that a test sees when the
    // controller lets them go; a test that inspects them after the launch is
    // dropped holds them.
    bool keepCallbacks = false;
    // Whether Prepare reports readiness (false: the launch stays preparing).
    bool prepareReports = true;
    std::atomic<int> startersCreated{0};
    std::vector<std::shared_ptr<TestBridge>> bridges;
    std::vector<std::shared_ptr<TarvelundInstance>> instances;

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<TestCallbacks>> callbacks_;
    std::vector<std::shared_ptr<TestCallbacks>> keptCallbacks_;
    std::vector<std::uint32_t> ids_;
};

}  // namespace game_test
