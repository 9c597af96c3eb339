#pragma once
// Prepares and starts one launch of the Java game: checks every file of the
// version by size and SHA-1 (eight at a time), downloads the missing ones
// with progress in the downloads model, unpacks the native libraries into a
// fresh folder, writes the version files, rebuilds the asset folders, and
// creates the Java process from the version's argument templates.
//
//   auto starter = std::make_shared<JavaClientStarter>(host, instance, callbacks, fs, settings);
//   starter->Prepare();          // the callbacks report readiness when done
//   auto started = starter->Start().get();   // (callbacks, created process) or empty
//
// Threads: Prepare and Start return at once; the preparation and the start
// each run on a thread of their own that keeps the starter alive while it
// runs, the per-file checks on eight more, downloads on the launch's own net
// queue and progress reports on the controller's event thread. The starter
// holds the instance weakly (the instance owns the starter) and shares the
// callbacks.

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/controller/GameLaunchParts.h"
#include "launcher/core/game/controller/LauncherHost.h"
#include "launcher/core/game/controller/TarvelundInstance.h"
#include "launcher/core/game/launch/Downloadable.h"
#include "launcher/core/game/launch/LaunchLogSink.h"
#include "launcher/core/game/starter/LaunchDownloadRecord.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class EventThread;

namespace tarvelund_java {

struct ClientStarterSettings {
    // The controller's event thread, which runs the progress timers; without
    // one the progress is written only at the ends of the steps.
    EventThread* events = nullptr;
    // Of the launch's own net queue.
    vantor::net::NetQueueSettings netQueue;
    // Ends with "/"; an object's address is this and "<first two>/<hash>".
    std::string assetObjectsBase;
    // Opens the instance's log window when the profiles ask for it.
    std::function<void(std::uint32_t instanceId)> showLog;
};

ClientStarterSettings defaultClientStarterSettings();

class JavaClientStarter : public ClientStarter,
                          public std::enable_shared_from_this<JavaClientStarter> {
public:
    static constexpr std::chrono::milliseconds kProgressInterval{200};
    static constexpr int kPreparationWorkers = 8;

    JavaClientStarter(std::shared_ptr<LauncherHost> host,
                      std::shared_ptr<TarvelundInstance> instance,
                      std::shared_ptr<GameCallbacks> callbacks,
                      vantor::filesystem::base_filesystem& filesystem,
                      ClientStarterSettings settings);
    ~JavaClientStarter() override;
    JavaClientStarter(const JavaClientStarter&) = delete;
    JavaClientStarter& operator=(const JavaClientStarter&) = delete;

    void Prepare() override;
    std::future<Started> Start() override;

    // The class path built at construction.
    const std::string& classpath() const { return classpath_; }
    // The value of one placeholder of the argument templates.
    std::string launcherPlaceholder(const std::string& name) const;

    // The state of one run of progress reports (defined with the starter).
    struct ProgressTimer;

private:
    struct NativeLibrary {
        GameLibrary library;
        std::shared_ptr<Downloadable> archive;
    };

    void prepareImpl();
    Started runStartSequence();

    bool createGameDirectory();
    std::optional<model::LaunchError> prepareAssetIndex();
    bool collectDownloads();
    bool checkInstallations();
    void reportReadiness();

    bool downloadFiles();
    bool extractNatives();
    bool configureLogging();
    bool installVersions();
    bool reconstructAssets();
    Started startGame();

    void fail(model::LaunchError error);
    void launchLog(LogEntry::Level level, std::string message);
    std::shared_ptr<ProgressTimer> startProgressTimer(bool extracting);
    void stopProgressTimer(const std::shared_ptr<ProgressTimer>& timer);

    vantor::filesystem::path versionsFolder() const;
    vantor::filesystem::path librariesFolder() const;
    vantor::filesystem::path assetsFolder() const;

    std::shared_ptr<LauncherHost> host_;
    // Locked by each task for its run.
    std::weak_ptr<TarvelundInstance> instanceRef_;
    TarvelundInstance* instance_;
    std::shared_ptr<GameCallbacks> callbacks_;
    vantor::filesystem::base_filesystem* filesystem_;
    ClientStarterSettings settings_;
    LaunchLogSink sink_;
    LaunchDownloadRecord record_;
    std::vector<NativeLibrary> natives_;
    std::vector<std::shared_ptr<Downloadable>> downloadables_;
    std::uint64_t totalBytes_ = 0;
    std::shared_ptr<std::atomic<std::uint64_t>> doneBytes_;
    vantor::filesystem::path nativesDirectory_;
    std::string classpath_;
    std::shared_ptr<vantor::net::NetQueue> netQueue_;
};

// Makes the real starter for the game controller's launch parts.
using ClientStarterFactory = std::function<std::shared_ptr<ClientStarter>(
    std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
    std::shared_ptr<GameCallbacks> callbacks, vantor::filesystem::base_filesystem& filesystem)>;
ClientStarterFactory clientStarterFactory(ClientStarterSettings settings);

}  // namespace tarvelund_java
