#pragma once
// What the game controller needs of the rest of the Java game: the running-game
// callbacks, the starter that installs the files and starts the Java process,
// and the game bridge. The real parts implement these interfaces; the
// controller only drives them.

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/launch/LogConsumer.h"
#include "launcher/core/game/launch/LogEntry.h"
#include "launcher/core/game/process/Process.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/LaunchError.h"

namespace tarvelund_java {

class GameController;
class LauncherHost;
struct TarvelundInstance;

// The running-game callbacks of one instance: the starter reports through
// them while it prepares the launch, the process hands them its output and its
// exit, and a log consumer takes the resulting entries. Threads: any; the
// callbacks guard their own state. Shared by the launch's parts.
class GameCallbacks {
public:
    using ClosedFunction = std::function<void(std::shared_ptr<model::CrashData> crash)>;

    virtual ~GameCallbacks() = default;

    // Appends the errors to the instance's errors and sets the state
    // LaunchFailed, under write access to the game-instances store. Before the
    // game is monitored this also removes the launch's temporary folders.
    virtual void reportLaunchErrors(const std::vector<model::LaunchError>& errors) = 0;

    // Wires the output and the exit of a created, not yet started process,
    // starts it and marks the instance Running; `closed` runs exactly once
    // when the process has ended, with the crash data when it crashed. False
    // (after reporting the launch error) when the process cannot be started or
    // watched; `closed` is then never called.
    virtual bool monitorProcess(std::shared_ptr<Process> process, ClosedFunction closed) = 0;

    virtual void SetLogConsumer(std::shared_ptr<LogConsumer> consumer) = 0;
    virtual void clearLogConsumer() = 0;

    // A line of the instance's log from the launcher's side (the starter's
    // progress and errors); also written to the launcher's own log.
    virtual void addLogEntry(LogEntry entry) = 0;
    // The game writes log4j XML events instead of plain lines; set before the
    // process starts, never switched back.
    virtual void enableLog4jParsing() = 0;
    // A folder of this launch (the natives) removed when the launch ends.
    virtual void addTempFolder(vantor::filesystem::path folder) = 0;
    // The starter's preparation is done: state Downloading, then the
    // controller is asked to start the game (the store is released first).
    virtual void onGameReady() = 0;
};

// Checks, downloads and installs a launch's files and starts the Java process.
class ClientStarter {
public:
    using Started = std::pair<std::shared_ptr<GameCallbacks>, std::shared_ptr<Process>>;

    virtual ~ClientStarter() = default;

    // Starts the preparation on a task thread of its own and returns at once;
    // throws only when that task cannot be started. When it is done the
    // instance's callbacks report readiness (GameController::onGameReady).
    virtual void Prepare() = 0;

    // Ready with the created process, which the callbacks start when they
    // monitor it, or with an empty pair after the launch errors have been
    // reported.
    virtual std::future<Started> Start() = 0;
};

// The named-pipe server a running game talks to.
class GameBridgeWorker {
public:
    virtual ~GameBridgeWorker() = default;
    // Before the game starts: tells it where the bridge will be, where the
    // platform does so through the game's environment.
    virtual void prepareGame(Process& process) { static_cast<void>(process); }
    virtual void startBridge(const std::string& pipeText, std::uint64_t processId) = 0;
    virtual void stopBridge() = 0;
};

// Makes the per-launch parts. Threads: the launch operation's thread.
class GameLaunchParts {
public:
    virtual ~GameLaunchParts() = default;

    virtual std::shared_ptr<GameCallbacks> createCallbacks(
        std::uint32_t instanceId, vantor::filesystem::base_filesystem& filesystem,
        const std::string& versionId, GameController& controller) = 0;
    virtual std::shared_ptr<ClientStarter> createClientStarter(
        std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
        std::shared_ptr<GameCallbacks> callbacks,
        vantor::filesystem::base_filesystem& filesystem) = 0;
    virtual std::shared_ptr<GameBridgeWorker> createBridge() = 0;
};

}  // namespace tarvelund_java
