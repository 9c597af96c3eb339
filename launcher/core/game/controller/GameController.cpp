/*
 * Carries a Java game launch through its stages: a stored record, a prepared starter, a running
 * process and a closed game. launchGame registers the launch and calls Prepare; the later stages
 * come back through the link as onGameReady and onGameClosed, usually on other threads. gamesLock
 * guards the registry and the running count, and where the instance store is needed as well,
 * gamesLock is taken first. Failures found before the process runs go to the launch's callbacks
 * instead of being thrown. The destructor first cuts the link, then waits for start tasks, and
 * only then touches the registry.
 */
#include "launcher/core/game/controller/GameController.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "common/src/utils/filesystem/file_status.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/game/launch/VersionFileReaders.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace tarvelund_java {
namespace {

using GameInstancesStore = ModelDataStore<model::GameInstances>;

const char* const kBridgePipeText = "B00B";

// Gives an empty string when the selected user is not in the map. The result is a copy, so it
// stays valid once the accessor is gone.
std::string selectedProfileId() {
    ModelDataStore<model::tarvelund_java::Users>::Accessor users;
    const auto& value = users.read();
    auto user = value.userMap.find(value.selectedUserId);
    return user == value.userMap.end() ? std::string() : user->second.selectedProfileId;
}

// The value texts of the entries, end to end; the entries' rules were applied
// when the launch configuration was built.
std::vector<std::string> flatten(const std::vector<model::tarvelund_java::ArgumentEntry>& entries) {
    // Order is kept, so an option stays ahead of its value: entries holding {"--width", "800"} and
    // {"--demo"} give the three texts "--width", "800", "--demo".
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        texts.insert(texts.end(), entry.value.begin(), entry.value.end());
    }
    return texts;
}

model::LaunchError withDetails(model::LaunchErrors kind, const vantor::filesystem::path& file,
                               vantor::filesystem::base_filesystem& filesystem,
                               const std::error_code& failure) {
    model::LaunchError error(kind);
    error.setFile(file, filesystem);
    error.addDetails(failure);
    return error;
}

}  // namespace

// The later initialisers read the launcherController member, not the parameter, which has been
// moved from by then. That works because the member is declared ahead of those built from it.
// Without a runtime path from the host, defaultJavaPath stays empty.
GameController::GameController(std::shared_ptr<LauncherHost> launcherController_,
                               vantor::filesystem::base_filesystem& filesystem_,
                               std::shared_ptr<GameLaunchParts> parts_,
                               CrashReportSettings crashReportSettings)
    : launcherController(std::move(launcherController_)),
      filesystem(&filesystem_),
      workDirectory(launcherController->workDirectory()),
      defaultJavaPath(launcherController->javaRuntimePath().value_or(vantor::filesystem::path())),
      parts(std::move(parts_)),
      crashReports(launcherController->netQueue(), std::move(crashReportSettings)) {
    // Needs no lock: no launch can hold the link before the constructor has returned.
    link_->controller_ = this;
}

GameController::~GameController() {
    {
        // The exclusive lock is granted only when link calls under way have returned; later ones
        // find a null pointer. Doing this first means no ready report arriving by the link can add
        // a start task after the list below is taken.
        std::unique_lock lock(link_->mutex_);
        link_->controller_ = nullptr;
    }
    // A start task may still be finishing; it uses the controller until its
    // future is ready.
    std::vector<std::shared_future<void>> tasks;
    {
        std::lock_guard lock(startTasksMutex);
        tasks.swap(startTasks);
    }
    for (const auto& task : tasks) {
        task.wait();
    }
    std::unique_lock lock(gamesLock);
    for (const auto& [id, entry] : games) {
        // A starter and its instance hold each other until the game runs.
        entry.instance->clientStarter.reset();
    }
}

// The shared lock is held for the whole controller call, not just for the null check, because that
// is what makes the destructor wait. Being shared, it lets several launches report at the same
// time.
void GameControllerLink::onGameReady(std::uint32_t instanceId) {
    std::shared_lock lock(mutex_);
    if (controller_ != nullptr) {
        controller_->onGameReady(instanceId);
    }
}

void GameControllerLink::onGameClosed(std::uint32_t instanceId,
                                      std::shared_ptr<model::CrashData> crash) {
    std::shared_lock lock(mutex_);
    if (controller_ != nullptr) {
        controller_->onGameClosed(instanceId, std::move(crash));
    }
}

void GameController::setGameClosedCallback(std::function<void()> callback) {
    expectMainThread("setGameClosedCallback");
    // The setters run on the main thread, but notifyClosed reads the callbacks on the threads that
    // report a game's end, hence the mutex.
    std::lock_guard lock(callbacksMutex);
    gameClosedCallback = std::move(callback);
}

void GameController::setGameCrashedCallback(std::function<void()> callback) {
    expectMainThread("setGameCrashedCallback");
    std::lock_guard lock(callbacksMutex);
    gameCrashedCallback = std::move(callback);
}

// The Waiting record is stored before anything can fail, so an error reported from here on has an
// instance to belong to. Libraries are resolved next, and the rest is left to createClientStarter.
void GameController::launchGame(
    const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
    const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
    const std::unordered_map<std::string, std::string>& placeholders) {
    auto id = model::game_instances::nextInstanceId();
    // Read before the instance store is opened, so the two stores are not held open together.
    auto userId = selectedProfileId();
    {
        GameInstancesStore::Accessor instances;
        model::GameInstance instance;
        instance.id = id;
        instance.state = model::GameInstanceState::Waiting;
        instance.userId = userId;
        instance.productId = "tarvelund-java";
        instances.write().instances.push_back(std::move(instance));
    }
    auto callbacks = parts->createCallbacks(id, *filesystem, launchConfiguration.id, *this);

    std::vector<GameLibrary> libraries;
    std::vector<model::LaunchError> errors;
    // Reading goes on after a failure, so that one report covers the whole list: if two of five
    // libraries fail, the callbacks get two errors and no starter is made. A result with neither
    // library nor error is left out.
    for (const auto& library : launchConfiguration.libraries) {
        auto read = readLibraries(library);
        if (read.library) {
            libraries.push_back(*read.library);
        } else if (read.error) {
            errors.push_back(std::move(*read.error));
        }
    }
    if (!errors.empty()) {
        callbacks->reportLaunchErrors(errors);
        return;
    }
    createClientStarter(id, std::move(callbacks), configuration, launchConfiguration,
                        std::move(libraries), flatten(launchConfiguration.arguments.game),
                        flatten(launchConfiguration.arguments.jvm),
                        std::unordered_map<std::string, std::string>(placeholders));
}

void GameController::createClientStarter(
    std::uint32_t instanceId, std::shared_ptr<GameCallbacks> callbacks,
    const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
    const model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
    std::vector<GameLibrary> libraries, std::vector<std::string> gameArguments,
    std::vector<std::string> jvmArguments,
    std::unordered_map<std::string, std::string> placeholders) {
    // Uses callbacks by reference up to the last line of the method, so callbacks may be copied
    // below but must not be moved from.
    auto fail = [&](model::LaunchError error) {
        callbacks->reportLaunchErrors({std::move(error)});
    };

    auto instance = std::make_shared<TarvelundInstance>();
    instance->versionId = launchConfiguration.id;
    instance->libraries = std::move(libraries);
    instance->jvmArguments = std::move(jvmArguments);
    instance->gameArguments = std::move(gameArguments);
    instance->placeholders = std::move(placeholders);
    instance->workDirectory = workDirectory;
    // A Java directory from the configuration wins over the host's runtime path.
    instance->javaPath = configuration.javaDir
                             ? vantor::filesystem::path::from_native(*configuration.javaDir)
                             : defaultJavaPath;
    instance->mainClass = launchConfiguration.mainClass;
    instance->callbacks = callbacks;
    instance->id = instanceId;

    // An explicit jar name comes first and is used without download data, even if a "client"
    // download is listed. Otherwise the jar is named after the version, with the "client" download
    // when there is one.
    if (launchConfiguration.jar) {
        instance->gameJar = makeGameJar(*launchConfiguration.jar, std::nullopt);
    } else if (launchConfiguration.downloads && launchConfiguration.downloads->count("client")) {
        instance->gameJar =
            makeGameJar(instance->versionId, launchConfiguration.downloads->at("client"));
    } else {
        instance->gameJar = makeGameJar(instance->versionId, std::nullopt);
    }

    // The index's own id is preferred, then the plain assets name, then "legacy". With an index of
    // id "5" and assets "4", the result is "5".
    std::string assetIndexId = launchConfiguration.assetIndex ? launchConfiguration.assetIndex->id
                               : launchConfiguration.assets   ? *launchConfiguration.assets
                                                              : std::string("legacy");
    instance->assetIndex = makeAssetIndex(assetIndexId, launchConfiguration.assetIndex);

    auto requested = configuration.gameDir
                         ? vantor::filesystem::path::from_native(*configuration.gameDir)
                         : workDirectory;
    std::error_code failure;
    // A relative directory is resolved against the work directory: "saves" under "/w" becomes
    // "/w/saves". The second step runs only if the first succeeded, so failure still holds the
    // first error when it is checked.
    auto absolute = filesystem->absolute(requested, workDirectory, failure);
    vantor::filesystem::path gameDirectory;
    if (!failure) {
        gameDirectory = filesystem->weakly_canonical(absolute, failure);
    }
    if (failure) {
        return fail(
            withDetails(model::LaunchErrors::INVALID_GAME_DIR, requested, *filesystem, failure));
    }
    auto status = filesystem->status(gameDirectory, failure);
    if (vantor::filesystem::is_missing(status.type)) {
        // The status call may have left its own error for the missing directory; it must not be
        // taken for a failure to create it. A create that returns false without an error is turned
        // into io_error, so it cannot pass as success.
        failure.clear();
        if (!filesystem->create_directory(gameDirectory, failure) && !failure) {
            failure = std::make_error_code(std::errc::io_error);
        }
        if (failure) {
            return fail(withDetails(model::LaunchErrors::CANT_CREATE_DIRECTORY, gameDirectory,
                                    *filesystem, failure));
        }
    }
    instance->gameDirectory = gameDirectory;

    if (launchConfiguration.logging) {
        auto client = launchConfiguration.logging->find("client");
        if (client != launchConfiguration.logging->end()) {
            auto read = readLogConfig(client->second, "client", *filesystem);
            if (read.error) {
                return fail(std::move(*read.error));
            }
            instance->loggerConfig = std::move(read.config);
        }
    }
    // The custom file is set on the version's own logger configuration, so a version without one
    // cannot take it and the launch fails. Unless the configuration says otherwise, the file is
    // taken as not being XML.
    if (configuration.logConfig) {
        if (!instance->loggerConfig) {
            return fail(model::LaunchError(model::LaunchErrors::LOG_CONFIG_NOT_SUPPORTED));
        }
        auto error = instance->loggerConfig->setCustomFile(
            vantor::filesystem::path::from_native(*configuration.logConfig),
            configuration.logConfigIsXML.value_or(false));
        if (error) {
            return fail(std::move(*error));
        }
    }

    LOG_INFO(game) << "Creating ClientStarter with id " << instanceId;
    auto starter = parts->createClientStarter(launcherController, instance, callbacks, *filesystem);
    auto bridge = parts->createBridge();
    {
        // The entry must be in the registry before Prepare is called, since onGameReady silently
        // ignores an id it cannot find. The block then releases gamesLock and the store, because a
        // ready report needs the lock and may come while Prepare is still running.
        std::unique_lock lock(gamesLock);
        instance->clientStarter = starter;
        instance->bridge = bridge;
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId)) {
            record->state = model::GameInstanceState::Waiting;
            record->directory = gameDirectory.nativeString();
        }
        games[instanceId] = InstanceEntry{instance, nullptr};
    }
    // An exception from the starter becomes a reported INTERNAL_ERROR and does not reach the
    // caller of launchGame.
    try {
        starter->Prepare();
    } catch (const std::exception& exception) {
        model::LaunchError error(model::LaunchErrors::INTERNAL_ERROR);
        error.addDetails(exception.what());
        fail(std::move(error));
    } catch (...) {
        fail(model::LaunchError(model::LaunchErrors::INTERNAL_ERROR));
    }
}

void GameController::onGameReady(std::uint32_t instanceId) {
    // The start thread created below needs this lock exclusively, so it cannot go past its own
    // locking step until this method has stored the future and returned. An entry whose starter
    // has been released has already been started, and is ignored.
    std::shared_lock lock(gamesLock);
    auto found = games.find(instanceId);
    if (found == games.end() || !found->second.instance->clientStarter) {
        return;
    }
    auto entry = found->second;
    LOG_INFO(game) << "Starting game with token " << instanceId;
    auto started = entry.instance->clientStarter->Start();

    // The wait must not block the starter's threads, so it gets a thread of
    // its own; nothing of the controller is touched once its future is ready.
    std::promise<void> finished;
    // The entry is a copy, but its instance is shared with the registry, so onGameClosed finds
    // this future there.
    entry.instance->startTask = finished.get_future().share();
    {
        std::lock_guard tasksLock(startTasksMutex);
        // Drops finished tasks, so the list does not grow with each game played. A wait of zero
        // seconds only asks for the state.
        std::erase_if(startTasks, [](const std::shared_future<void>& task) {
            return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        startTasks.push_back(entry.instance->startTask);
    }
    std::thread([this, instanceId, entry, started = std::move(started),
                 finished = std::move(finished)]() mutable {
        try {
            StartGameInstance(instanceId, entry, started.get());
            finished.set_value();
        } catch (...) {
            // An exception leaving a detached thread would end the launcher. Stored here, it still
            // makes the future ready, and the places that use the future only wait on it, which
            // does not rethrow.
            finished.set_exception(std::current_exception());
        }
    }).detach();
}

// Waits for nothing itself: the caller has already got the starter's result. The exclusive lock is
// kept to the end, so a game that exits within milliseconds is not handled by onGameClosed until
// it has been counted, marked as running and given its bridge. For the same reason monitorProcess
// must not run the closed function on this thread.
void GameController::StartGameInstance(std::uint32_t instanceId, InstanceEntry entry,
                                       ClientStarter::Started started) {
    auto& [callbacks, process] = started;
    // Without callbacks there is no process to watch, so the launch is neither counted nor marked
    // as running.
    if (!callbacks) {
        return;
    }
    std::unique_lock lock(gamesLock);
    ++runningGames;
    {
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId)) {
            record->state = model::GameInstanceState::Running;
        }
    }
    entry.instance->clientStarter.reset();
    if (entry.instance->bridge) {
        entry.instance->bridge->prepareGame(*process);
    }
    bool monitored = callbacks->monitorProcess(
        process, [link = link_, instanceId](std::shared_ptr<model::CrashData> crash) {
            link->onGameClosed(instanceId, std::move(crash));
        });
    if (!monitored) {
        // No close will ever come for this game: without this the launcher
        // would count it as running for ever and never end.
        --runningGames;
        games.erase(instanceId);
        // Released before the callback, which may well ask canShutdown, and that takes the same
        // lock.
        lock.unlock();
        notifyClosed(nullptr);
        return;
    }
    // Started only for a watched process, because the matching stopBridge is called from
    // onGameClosed.
    if (entry.instance->bridge) {
        entry.instance->bridge->startBridge(kBridgePipeText, process->processId());
    }
    bool keepLauncherOpen = false;
    {
        ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
        keepLauncherOpen = profiles.read().settings.keepLauncherOpen;
    }
    if (!keepLauncherOpen) {
        launcherController->closeMainWindow();
    }
}

// The count, the registry and the stored state change under one hold of gamesLock. canShutdown
// takes the same lock, so it cannot see the count already at zero while a crash is still
// unrecorded.
void GameController::onGameClosed(std::uint32_t instanceId,
                                  std::shared_ptr<model::CrashData> crash) {
    LOG_INFO(game) << "Game closed with id " << instanceId;
    {
        std::unique_lock lock(gamesLock);
        // The count is unsigned; going below zero would wrap to a huge value and block canShutdown
        // for good.
        if (runningGames > 0) {
            --runningGames;
        }
        auto found = games.find(instanceId);
        if (found != games.end()) {
            auto entry = found->second;
            // A default-made future has no state and must not be waited on. Waiting with gamesLock
            // held does not stall, because the closed function is handed out while the start task
            // owns that lock, and the task does nothing more with the registry after giving it up.
            if (entry.instance->startTask.valid()) {
                entry.instance->startTask.wait();
            }
            if (entry.instance->bridge) {
                entry.instance->bridge->stopBridge();
            }
            games.erase(found);
        }
        GameInstancesStore::Accessor instances;
        if (auto* record = model::game_instances::findById(instances.write(), instanceId)) {
            // A crash overrides whatever state was stored. Without one, LaunchFailed is kept, so
            // the end of the process does not hide an earlier launch error.
            if (crash) {
                record->crash = *crash;
                record->state = model::GameInstanceState::Crashed;
            } else if (record->state != model::GameInstanceState::LaunchFailed) {
                record->state = model::GameInstanceState::Ended;
            }
        }
    }
    // Sent after the lock is released: the network must never hold up the
    // shell's shutdown check or another game's start.
    if (crash) {
        crashReports.submitCrashReport(crash);
    }
    notifyClosed(crash);
}

// Only logs; the calling method carries on regardless.
void GameController::expectMainThread(const char* operation) const {
    if (std::this_thread::get_id() != mainThread) {
        LOG_BREADCRUMB(Error, game)
            << "GameController::" << operation << " called off the browser's main thread";
    }
}

void GameController::notifyClosed(const std::shared_ptr<model::CrashData>& crash) {
    std::function<void()> callback;
    {
        std::lock_guard lock(callbacksMutex);
        // Works on a copy, so a setter may replace the callback while it runs. The callback must
        // not destroy the controller: the destructor would wait for the very link call or start
        // task that is running the callback.
        callback = crash ? gameCrashedCallback : gameClosedCallback;
    }
    if (callback) {
        callback();
    }
}

void GameController::AttachLogConsumer(std::uint32_t instanceId,
                                       std::shared_ptr<LogConsumer> consumer) {
    expectMainThread("AttachLogConsumer");
    std::unique_lock lock(gamesLock);
    auto found = games.find(instanceId);
    if (found == games.end()) {
        return;
    }
    // Remembered beside the instance so that DetachLogConsumer can find the games by consumer. An
    // unknown id, such as that of a game already closed, is ignored above.
    found->second.logConsumer = consumer;
    found->second.instance->callbacks->SetLogConsumer(std::move(consumer));
}

void GameController::DetachLogConsumer(const std::shared_ptr<LogConsumer>& consumer) {
    expectMainThread("DetachLogConsumer");
    std::unique_lock lock(gamesLock);
    // One consumer may be attached to several games, so the search does not stop at the first
    // match.
    for (auto& [id, entry] : games) {
        if (entry.logConsumer == consumer) {
            entry.instance->callbacks->clearLogConsumer();
            entry.logConsumer.reset();
        }
    }
}

bool GameController::canShutdown() {
    expectMainThread("canShutdown");
    std::shared_lock lock(gamesLock);
    // Counts only games that reached StartGameInstance. A launch still preparing has a Waiting
    // record and does not hold up the shutdown.
    if (runningGames != 0) {
        return false;
    }
    GameInstancesStore::Accessor instances;
    for (const auto& instance : instances.read().instances) {
        // A crashed record keeps the launcher open even after its game has left the registry, for
        // as long as the store holds that state.
        if (instance.state == model::GameInstanceState::Crashed) {
            return false;
        }
    }
    return true;
}

}  // namespace tarvelund_java
