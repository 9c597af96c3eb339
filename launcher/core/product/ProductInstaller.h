#pragma once
// Brings the install folder of one product to one release: plans the work
// against what is on disk (through the SHA-1 cache), fetches the planned
// downloads into a staging folder, performs the file operations and writes
// the version marker, reporting progress and states into the model stores.
//
// Layout for an install folder D, product P and staging folder S: the
// product's files under D/P, the SHA-1 cache file D/P.sha1, the version
// marker D/.version, staged downloads S/<content SHA-1>. While files are
// being placed, D/.installing (the target version) records that the folder
// is between two releases: it goes only once D/.version names the new one,
// so an interrupted placement never counts as an installation.
//
// Threads: run(), restsAtPause() and every step run on the owner's thread
// (the product manager's worker), and so does the observer of taken requests;
// pause(), resume() and cancel() may be called from any thread. The installer
// owns its plan; the filesystem and the net queue are the owner's and outlive
// it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/ReleaseTree.h"
#include "common/src/vashel/UpdateSolution.h"
#include "launcher/core/model/LaunchError.h"
#include "launcher/core/model/ModelEnums.h"

namespace product {

// What an installation would add and remove, in bytes.
struct InstallationSummary {
    std::uint64_t bytesToRemove = 0;
    std::uint64_t bytesToAdd = 0;
};

class ProductInstaller {
public:
    enum class State : std::uint32_t {
        Prepare = 0,
        Download = 1,
        Install = 2,
        Finalize = 3,
        Finished = 4,
        Cancel = 5,
        Pause = 6,
        Resume = 7,
        Idle = 8,
    };

    static constexpr int kDownloadSlots = 8;
    // The record of a placement in progress, in the install folder.
    static constexpr const char* kPlacingMarker = ".installing";
    static constexpr int kInstallationWorkers = 8;

    ProductInstaller(model::DownloadIntent intent, std::string name, std::string productId,
                     vashel::release release, std::string targetVersion, std::string channel,
                     vantor::filesystem::base_filesystem* filesystem,
                     vantor::filesystem::path installDir, vantor::filesystem::path stagingDir,
                     std::shared_ptr<vantor::net::NetQueue> netQueue);
    ~ProductInstaller();
    ProductInstaller(const ProductInstaller&) = delete;
    ProductInstaller& operator=(const ProductInstaller&) = delete;

    // The dry run: what installing the release into the product folder would
    // add and remove. Writes nothing but the SHA-1 cache; never fails.
    static InstallationSummary inspectInstallation(const vashel::release& release,
                                                   vantor::filesystem::base_filesystem& filesystem,
                                                   const vantor::filesystem::path& productDir,
                                                   const vantor::filesystem::path& cacheFile,
                                                   const vantor::filesystem::path& stagingDir);

    // True when the installation is over (finished, cancelled or failed);
    // false when it stopped at a pause or took a resume: call run() again.
    bool run();
    // Each returns the request that was still waiting to be taken when this
    // one arrived (Pause, Resume or Cancel; the same value when it was asked
    // for already), or another step value when none was waiting.
    State pause();
    State resume();
    State cancel();
    // Told on run()'s thread of every request the step loop takes, as it takes it.
    void setRequestObserver(std::function<void(State taken)> observer);
    // Stopped at a pause with nothing asked of it since: running it again
    // would only rewrite the paused states.
    bool restsAtPause() const;

    // The Prepare step: makes the plan. Empty on success.
    std::optional<model::LaunchError> prepareWork();

    // The error that ended the installation, once run() has returned true
    // after a failure.
    const std::optional<model::LaunchError>& failure() const { return mFailure; }

    // For tests and the owner's diagnostics.
    State state() const { return mState; }
    const std::deque<PlannedDownload>& plannedDownloads() const { return mPlannedDownloads; }
    const std::vector<FileOperation>& fileOperations() const { return mFileOperations; }

private:
    struct StepSpan {
        model::DownloadState downloadState;
        model::GameInstanceState instanceState;
        double start;
        double end;
    };
    using Counter = std::atomic<std::uint64_t>;

    // Steps.
    std::optional<model::LaunchError> performDownloads();
    std::optional<model::LaunchError> install();
    void finalize();
    void removeStagingDirectory();
    void requestCancelFromStep();
    State request(State requested, bool keepRunning);

    // File operations; each adds its weight to the counter on success.
    std::optional<model::LaunchError> copyFile(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> deleteFile(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> mklink(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> mkdir(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> rmdir(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> setPermissions(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> decompress(const FileOperation& op, Counter& counter);
    std::optional<model::LaunchError> refusedOperation(const FileOperation& op) const;
    model::LaunchError operationError(model::LaunchErrors kind, const vantor::filesystem::path& p,
                                      const std::string& details) const;

    // Progress and model updates.
    std::uint32_t ensureDownloadEntry(const std::string& productId, model::DownloadIntent intent);
    void setStates(model::GameInstanceState instanceState, model::DownloadState downloadState);
    void handleError(const model::LaunchError& error);
    std::optional<StepSpan> stepSpan(State step) const;
    void updateModel(std::uint32_t instanceId, model::DownloadState downloadState,
                     model::GameInstanceState instanceState, double progress,
                     std::uint64_t currentBytes, std::uint64_t totalBytes);
    void reportProgress(double fraction, bool force);
    void reportDownloadProgress(std::uint64_t current, std::uint64_t total, bool force);
    bool progressDue(bool force);

    std::map<std::int32_t, float> mPhaseWeights;
    State mState = State::Prepare;
    std::atomic<State> mRequestedState{State::Prepare};
    std::atomic<bool> mKeepRunning{false};
    std::string mProductId;
    vashel::release mRelease;
    model::DownloadIntent mIntent;
    std::string mName;
    std::string mTargetVersion;
    vantor::filesystem::base_filesystem* mFilesystem;
    vantor::filesystem::path mInstallDir;
    vantor::filesystem::path mStagingDir;
    std::shared_ptr<vantor::net::NetQueue> mNetQueue;
    std::chrono::steady_clock::time_point mLastProgressReport;
    std::deque<PlannedDownload> mPlannedDownloads;
    std::vector<FileOperation> mFileOperations;
    std::optional<std::uint32_t> mInstanceId;
    model::GameInstanceState mFailureState = model::GameInstanceState::InstallFailed;
    std::uint64_t mDownloadedBytes = 0;
    std::uint64_t mTotalDownloadBytes = 0;
    std::optional<model::LaunchError> mFailure;
    std::function<void(State)> mRequestObserver;
};

}  // namespace product
