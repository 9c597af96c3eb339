#pragma once
// Owns every launch of the Java game from a resolved launch configuration until
// the game process has ended: the game instance in the game-instances store,
// the per-launch parts, the running count and the crash report.
//
// Threads: launchGame runs on the launch operation's thread, onGameReady on the
// starter's task thread, the start continuation on a thread of its own per
// launch, onGameClosed on the thread that reports the process's exit; the log
// consumer calls, canShutdown and the callback setters on the browser's main
// thread. One controller per process; it owns its registry and shares the
// launcher host and the launch parts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/controller/GameLaunchParts.h"
#include "launcher/core/game/controller/LauncherHost.h"
#include "launcher/core/game/controller/TarvelundInstance.h"
#include "launcher/core/game/controller/WriterPreferringMutex.h"
#include "launcher/core/game/crash/CrashReportSender.h"
#include "launcher/core/game/launch/JavaLaunchConfiguration.h"
#include "launcher/core/model/JavaConfiguration.h"

namespace tarvelund_java {

class GameController;

// How a launch's callbacks reach the controller: they may outlive it (a game
// still preparing or running when it goes), so a call after its destruction
// does nothing, and its destruction waits for the calls under way.
class GameControllerLink {
public:
    void onGameReady(std::uint32_t instanceId);
    void onGameClosed(std::uint32_t instanceId, std::shared_ptr<model::CrashData> crash);

private:
    friend class GameController;
    std::shared_mutex mutex_;
    GameController* controller_ = nullptr;
};

class GameController {
public:
    GameController(std::shared_ptr<LauncherHost> launcherController,
                   vantor::filesystem::base_filesystem& filesystem,
                   std::shared_ptr<GameLaunchParts> parts, CrashReportSettings crashReports = {});
    // Waits for start tasks and link calls still finishing; ends no game.
    ~GameController();
    GameController(const GameController&) = delete;
    GameController& operator=(const GameController&) = delete;

    void setGameClosedCallback(std::function<void()> callback);
    void setGameCrashedCallback(std::function<void()> callback);

    // Starts one launch; every outcome reaches the game-instances store and the
    // callbacks.
    void launchGame(const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                    const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
                    const std::unordered_map<std::string, std::string>& placeholders);

    void AttachLogConsumer(std::uint32_t instanceId, std::shared_ptr<LogConsumer> consumer);
    void DetachLogConsumer(const std::shared_ptr<LogConsumer>& consumer);

    // True when no game runs and no instance in the store has crashed.
    bool canShutdown();

    // What the callbacks of its launches hold instead of the controller.
    std::shared_ptr<GameControllerLink> link() const { return link_; }

    // The starter's preparation is done; the caller holds no model store.
    void onGameReady(std::uint32_t instanceId);

    // The game process of the instance has ended; `crash` is empty unless it
    // crashed.
    void onGameClosed(std::uint32_t instanceId, std::shared_ptr<model::CrashData> crash);

private:
    struct InstanceEntry {
        std::shared_ptr<TarvelundInstance> instance;
        std::shared_ptr<LogConsumer> logConsumer;
    };

    void createClientStarter(
        std::uint32_t instanceId, std::shared_ptr<GameCallbacks> callbacks,
        const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
        const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
        std::vector<GameLibrary> libraries, std::vector<std::string> gameArguments,
        std::vector<std::string> jvmArguments,
        std::unordered_map<std::string, std::string> placeholders);
    void StartGameInstance(std::uint32_t instanceId, InstanceEntry entry,
                           ClientStarter::Started started);
    // Logs a call from another thread than the browser's main thread (the one
    // that created the controller).
    void expectMainThread(const char* operation) const;

    // Runs the crashed or the closed callback, outside every lock.
    void notifyClosed(const std::shared_ptr<model::CrashData>& crash);

    std::shared_ptr<LauncherHost> launcherController;
    std::map<std::uint32_t, InstanceEntry> games;
    std::uint32_t runningGames = 0;
    WriterPreferringMutex gamesLock;
    vantor::filesystem::base_filesystem* filesystem;
    vantor::filesystem::path workDirectory;
    vantor::filesystem::path defaultJavaPath;
    std::mutex callbacksMutex;
    std::function<void()> gameClosedCallback;
    std::function<void()> gameCrashedCallback;
    std::shared_ptr<GameLaunchParts> parts;
    CrashReportSender crashReports;
    std::thread::id mainThread = std::this_thread::get_id();
    // Every start task not known to have finished; waited for at destruction.
    std::mutex startTasksMutex;
    std::vector<std::shared_future<void>> startTasks;
    std::shared_ptr<GameControllerLink> link_ = std::make_shared<GameControllerLink>();
};

}  // namespace tarvelund_java
