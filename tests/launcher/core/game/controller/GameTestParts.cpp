/*
 * Supplies the callbacks, starters and bridges a GameController asks for, with flags that make
 * chosen steps fail. A starter's Prepare reports ready through the callbacks, which update the
 * store and call the controller. Start then runs Java and feeds its output to the callbacks, and
 * when the process closes they search that output for a crash report. Output and close events can
 * arrive on other threads, so TestCallbacks and TestParts each guard their data with a mutex.
 * Links from a process back to the callbacks are weak, so a process does not keep them alive.
 */
#include "tests/launcher/core/game/controller/GameTestParts.h"

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/default_filesystem.h"

namespace game_test {
namespace {

using GameInstancesStore = ModelDataStore<model::GameInstances>;

// The pointer leads into the store's own list, so it may be used only while the caller's accessor
// lives. It is null once a test has cleared the instances.
model::GameInstance* find(model::GameInstances& instances, std::uint32_t id) {
    for (auto& instance : instances.instances) {
        if (instance.id == id) {
            return &instance;
        }
    }
    return nullptr;
}

}  // namespace

// Adds to the errors already recorded, so several reports for one launch stay in order.
void TestCallbacks::reportLaunchErrors(const std::vector<model::LaunchError>& errors) {
    GameInstancesStore::Accessor instances;
    if (auto* record = find(instances.write(), id_)) {
        record->errors.insert(record->errors.end(), errors.begin(), errors.end());
        record->state = model::GameInstanceState::LaunchFailed;
    }
}

void TestCallbacks::reportReady() {
    {
        GameInstancesStore::Accessor instances;
        if (auto* record = find(instances.write(), id_)) {
            record->state = model::GameInstanceState::Downloading;
        }
    }
    // Called after the block has ended the accessor, so the controller can open the store itself.
    controller_.onGameReady(id_);
}

// With failMonitoring the error is stored and no close callback is set, so closed is not called
// from here. With reportWhileWatching the error is stored but watching goes on.
bool TestCallbacks::monitorProcess(std::shared_ptr<Process> process, ClosedFunction closed) {
    if (failMonitoring_) {
        reportLaunchErrors({model::LaunchError(model::LaunchErrors::CANT_MONITOR_GAME)});
        return false;
    }
    if (reportWhileWatching_) {
        reportLaunchErrors({model::LaunchError(model::LaunchErrors::CANT_MONITOR_GAME_OUTPUT)});
    }
    // The callbacks hold the process and the process holds the lambda, so a strong reference in it
    // would form a cycle.
    std::weak_ptr<TestCallbacks> weak = shared_from_this();
    {
        std::lock_guard lock(mutex_);
        process_ = process;
    }
    std::string error;
    return process->setCloseCallback(
        [weak, closed](std::uint32_t) {
            // Held for the call: the controller may drop the last other
            // reference while it runs.
            auto self = weak.lock();
            // Null means an end without a crash, and it is also passed when the callbacks are
            // gone. The exit code plays no part.
            closed(self ? self->findCrash() : nullptr);
        },
        error);
}

// Takes the rest of the line after the first marker. If the marker, 23 characters long, is at 100
// and the line ends at 150, the path starts at 123 and has 27 characters. Without a line break
// substr runs to the end of the text.
std::shared_ptr<model::CrashData> TestCallbacks::findCrash() const {
    static const std::string marker = "Crash report saved to: ";
    auto text = output();
    auto at = text.find(marker);
    if (at == std::string::npos) {
        return nullptr;
    }
    auto end = text.find('\n', at);
    auto file = text.substr(at + marker.size(), end - at - marker.size());
    auto crash = std::make_shared<model::CrashData>();
    crash->crashReportFile = file;
    vantor::filesystem::load_file(vantor::filesystem::default_filesystem(),
                                  vantor::filesystem::path::from_native(file), crash->crashReport);
    crash->versionId = "test-version";
    return crash;
}

void TestCallbacks::SetLogConsumer(std::shared_ptr<LogConsumer> consumer) {
    std::lock_guard lock(mutex_);
    consumer_ = std::move(consumer);
}

void TestCallbacks::clearLogConsumer() {
    std::lock_guard lock(mutex_);
    consumer_.reset();
}

std::shared_ptr<LogConsumer> TestCallbacks::consumer() const {
    std::lock_guard lock(mutex_);
    return consumer_;
}

// Chunks are joined as they arrive, so a line cut in two by the pipe is whole again for the
// searches.
void TestCallbacks::takeOutput(const std::string& chunk) {
    std::lock_guard lock(mutex_);
    output_ += chunk;
}

// Returns a copy, as the pipe may add text while the caller is still searching.
std::string TestCallbacks::output() const {
    std::lock_guard lock(mutex_);
    return output_;
}

void TestStarter::Prepare() {
    if (throwOnPrepare_) {
        throw std::runtime_error("no thread for the preparation");
    }
    if (reports_) {
        // Runs on its own thread so that Prepare returns without waiting for onGameReady. The
        // lambda owns a reference that keeps the callbacks alive until the report is done.
        std::thread([callbacks = callbacks_] { callbacks->reportReady(); }).detach();
    }
}

// Does all its work before it returns, so the future is already filled.
std::future<ClientStarter::Started> TestStarter::Start() {
    std::promise<Started> promise;
    std::vector<std::string> arguments = instance_->jvmArguments;
    // The game arguments go last because Java hands everything after the jar to the program.
    arguments.insert(arguments.end(), instance_->gameArguments.begin(),
                     instance_->gameArguments.end());
    auto process = Process::create(vantor::filesystem::default_filesystem(),
                                   instance_->gameDirectory, instance_->javaPath, arguments);
    std::string error;
    std::weak_ptr<TestCallbacks> weak = callbacks_;
    // The pipe has to exist before the process starts, or early output would be lost. If it cannot
    // be made, start is skipped and error keeps the reason.
    bool started = process->createStdoutPipe(error, [weak](const std::string& chunk) {
        if (auto callbacks = weak.lock()) {
            callbacks->takeOutput(chunk);
        }
    }) && process->start(error);
    if (started) {
        promise.set_value({callbacks_, process});
    } else {
        model::LaunchError failure(model::LaunchErrors::CANT_RUN_JAVA);
        failure.addDetails(error);
        // Stored before the promise is filled, so whoever reads the empty result finds the failure
        // in the store.
        callbacks_->reportLaunchErrors({failure});
        promise.set_value({});
    }
    return promise.get_future();
}

void TestBridge::startBridge(const std::string& text, std::uint64_t id) {
    pipeText = text;
    processId = id;
}

std::shared_ptr<GameCallbacks> TestParts::createCallbacks(std::uint32_t instanceId,
                                                          vantor::filesystem::base_filesystem&,
                                                          const std::string&,
                                                          GameController& controller) {
    auto callbacks = std::make_shared<TestCallbacks>(instanceId, controller, failMonitoring,
                                                     reportWhileWatching);
    std::lock_guard lock(mutex_);
    // callbacks_ and ids_ grow together under one lock, so an index means the same launch in both.
    callbacks_.push_back(callbacks);
    ids_.push_back(instanceId);
    if (keepCallbacks) {
        keptCallbacks_.push_back(callbacks);
    }
    return callbacks;
}

// Returns null for an unknown id and also when nobody holds the callbacks any more.
std::shared_ptr<TestCallbacks> TestParts::callbacksOf(std::uint32_t instanceId) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (ids_[i] == instanceId) {
            return callbacks_[i].lock();
        }
    }
    return nullptr;
}

std::shared_ptr<ClientStarter> TestParts::createClientStarter(
    std::shared_ptr<LauncherHost>, std::shared_ptr<TarvelundInstance> instance,
    std::shared_ptr<GameCallbacks> callbacks, vantor::filesystem::base_filesystem&) {
    // Counted for every starter made, so zero shows that a launch was refused earlier.
    ++startersCreated;
    if (keepInstances) {
        std::lock_guard lock(mutex_);
        instances.push_back(instance);
    }
    // The cast holds only for callbacks that came from createCallbacks, which makes nothing but
    // TestCallbacks.
    return std::make_shared<TestStarter>(std::move(instance),
                                         std::static_pointer_cast<TestCallbacks>(callbacks),
                                         throwOnPrepare, prepareReports);
}

std::shared_ptr<GameBridgeWorker> TestParts::createBridge() {
    auto bridge = std::make_shared<TestBridge>();
    std::lock_guard lock(mutex_);
    // Kept here so that a test can read what the bridge recorded after the controller is done with
    // it.
    bridges.push_back(bridge);
    return bridge;
}

}  // namespace game_test
