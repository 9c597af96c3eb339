// The installer's step loop and its Download, Install and Finalize steps.

#include <array>
#include <future>
#include <mutex>
#include <thread>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/threadpool/Executer.h"
#include "common/src/vashel/Sha1Cacher.h"
#include "launcher/core/product/DownloadJob.h"
#include "launcher/core/product/ProductInstaller.h"

namespace product {

using model::DownloadState;
using model::GameInstanceState;
using model::LaunchError;
using model::LaunchErrors;
using vantor::filesystem::path;

namespace {

// The longest a wait on the jobs lasts before their state is looked at again. A notification that
// arrives just before the wait begins is missed, and this bounds the delay that causes.
constexpr auto kDownloadWait = std::chrono::milliseconds(40);
// How long install() waits on one queued task before it looks at the progress again.
constexpr auto kInstallPoll = std::chrono::milliseconds(33);
constexpr auto kCacheSaveInterval = std::chrono::seconds(1);

}  // namespace

// There is one slot for requests, so a newer request replaces one not yet taken: cancel() on top
// of a waiting Pause stores Cancel and returns Pause. A failed exchange reloads seen, so each
// retry compares against the latest value. Asking for what is already waiting changes nothing, the
// flag included.
ProductInstaller::State ProductInstaller::request(State requested, bool keepRunning) {
    State seen = mRequestedState.load();
    // A swap lost to the loop taking a request is tried again: dropping this
    // one would leave its caller believing it was made.
    do {
        if (seen == requested) {
            return seen;
        }
    } while (!mRequestedState.compare_exchange_weak(seen, requested));
    // Written after the request is in the slot. A step that sees the flag drop and returns early
    // then leaves run() to find the reason waiting.
    mKeepRunning = keepRunning;
    return seen;
}

ProductInstaller::State ProductInstaller::pause() {
    return request(State::Pause, false);
}

// Leaves the flag up, so a resume does not interrupt a step. Once taken, it leads back through
// Prepare, which continues with the downloads left in the queue.
ProductInstaller::State ProductInstaller::resume() {
    return request(State::Resume, true);
}

ProductInstaller::State ProductInstaller::cancel() {
    return request(State::Cancel, false);
}

// A plain assignment without a lock, while run() reads the member on its own thread: set the
// observer before run() starts.
void ProductInstaller::setRequestObserver(std::function<void(State taken)> observer) {
    mRequestObserver = std::move(observer);
}

// An Idle slot means that the loop has taken the Pause and nothing has arrived since. mState is
// not atomic, which is why this belongs on the owner's thread.
bool ProductInstaller::restsAtPause() const {
    return mState == State::Pause && mRequestedState.load() == State::Idle;
}

// A state machine whose position, mState, outlives the call: after a pause it still says Pause,
// and the next run() starts there unless a request replaces it. Each pass takes a waiting request,
// runs one step, settles the next state and then tells the observer. Once a Resume is taken the
// result stays false, even if the same call reaches Finished; the following call then finds Idle
// and returns true.
bool ProductInstaller::run() {
    bool result = true;
    mInstanceId = ensureDownloadEntry(mName, mIntent);
    std::error_code ec;
    // Has to be decided before Prepare, which creates the install folder and would make a first
    // installation look like an update.
    mFailureState = mFilesystem->exists(mInstallDir, ec) ? GameInstanceState::UpdateFailed
                                                         : GameInstanceState::InstallFailed;
    for (;;) {
        State requested = mRequestedState.load();
        State taken = State::Idle;
        // The slot starts out as Prepare, so unless another request came first, the opening pass
        // takes that and reports it to the observer. If the exchange fails because a new request
        // has just arrived, this pass runs the current step and the new one waits for the next
        // pass.
        if (requested != State::Idle &&
            mRequestedState.compare_exchange_strong(requested, State::Idle)) {
            mState = requested;
            taken = requested;
        }
        std::optional<LaunchError> error;
        bool goOn = true;
        // A step stopped by a pause or cancel returns no error, so next names the step that would
        // have followed. That step does not run: the waiting request overwrites mState at the top
        // of the next pass.
        State next = mState;
        switch (mState) {
            case State::Prepare:
                error = prepareWork();
                next = State::Download;
                break;
            case State::Download:
                error = performDownloads();
                next = State::Install;
                break;
            case State::Install:
                error = install();
                next = State::Finalize;
                break;
            case State::Finalize:
                finalize();
                next = State::Finished;
                break;
            case State::Finished:
                LOG_PLAIN(Debug) << "Finished installing " << mName;
                mKeepRunning = false;
                next = State::Idle;
                goOn = false;
                break;
            case State::Cancel:
                LOG_PLAIN(Debug) << "Cancelled installation of " << mName;
                setStates(GameInstanceState::Cancelled, DownloadState::Cancelled);
                removeStagingDirectory();
                next = State::Finished;
                goOn = false;
                break;
            // The staging folder and the queue are kept, unlike on Cancel, so a resumed run can
            // use what was already fetched.
            case State::Pause:
                result = false;
                setStates(GameInstanceState::Downloading, DownloadState::Paused);
                next = State::Pause;
                goOn = false;
                break;
            case State::Resume:
                LOG_PLAIN(Debug) << "Resume installation of " << mName;
                result = false;
                setStates(GameInstanceState::Downloading, DownloadState::Preparing);
                next = State::Prepare;
                break;
            case State::Idle:
                mKeepRunning = false;
                next = State::Idle;
                goOn = false;
                break;
        }
        mState = next;
        // An error overrules the chosen next step and hands the loop to Cancel, which clears the
        // staging folder.
        if (error) {
            handleError(*error);
            mState = State::Cancel;
        }
        // Told once the request's step has run, so whoever is answered sees
        // the download entry the request left (paused, cancelled, preparing).
        if (taken != State::Idle && mRequestObserver) {
            mRequestObserver(taken);
        }
        if (!goOn) {
            break;
        }
    }
    mInstanceId.reset();
    return result;
}

// Keeps up to kDownloadSlots jobs going. Each pass collects finished jobs, refills their slots,
// then waits for a wakeup or the timeout. mDownloadedBytes holds completed downloads only; bytes
// of running jobs are counted afresh on each pass, so nothing is added twice.
std::optional<LaunchError> ProductInstaller::performDownloads() {
    LOG_DEBUG(product) << "Performing downloads";
    reportDownloadProgress(0, mTotalDownloadBytes, true);
    std::mutex mutex;
    auto wakeup = std::make_shared<std::condition_variable>();
    std::array<std::shared_ptr<DownloadJob>, kDownloadSlots> slots;
    // The flag starts out false and finished steps lower it, so without this the loop would stop
    // after its first pass.
    mKeepRunning = true;
    std::optional<LaunchError> stopError;
    for (;;) {
        int active = 0;
        std::uint64_t inFlight = 0;
        for (auto& slot : slots) {
            if (slot && slot->isFinished()) {
                // The failed job stays in its slot, so the clean-up below finds it and puts its
                // download back in the queue.
                if (std::optional<LaunchError> error = slot->error()) {
                    stopError = std::move(error);
                    break;
                }
                mDownloadedBytes += static_cast<std::uint64_t>(slot->currentBytes());
                // An emptied slot falls through to the refill below and gets its next download in
                // the same pass.
                slot.reset();
            }
            if (slot) {
                inFlight += static_cast<std::uint64_t>(slot->currentBytes());
                ++active;
            } else if (!mPlannedDownloads.empty()) {
                PlannedDownload next = mPlannedDownloads.back();
                mPlannedDownloads.pop_back();
                slot = DownloadJob::create(std::move(next), *mFilesystem, mNetQueue, wakeup);
                ++active;
            }
        }
        if (stopError || !mKeepRunning) {
            break;
        }
        if (active == 0 && mPlannedDownloads.empty()) {
            return std::nullopt;
        }
        // This mutex guards no data; the condition variable needs one to wait on.
        std::unique_lock<std::mutex> lock(mutex);
        wakeup->wait_for(lock, kDownloadWait);
        // With 300 bytes completed and 120 in flight out of 1000, this reports 420.
        reportDownloadProgress(mDownloadedBytes + inFlight, mTotalDownloadBytes, false);
    }
    // Stopping: the unfinished downloads are cancelled. Once every job has
    // ended, each one that did not end complete goes back to the queue for a
    // later run, a failed one too: a job that failed after the last pass
    // looked at it would otherwise be dropped, and the Install step would find
    // its staged file short.
    std::array<bool, kDownloadSlots> cancelled{};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] && !slots[i]->isFinished()) {
            LOG_DEBUG(product) << "Aborting download of " << slots[i]->download().url;
            slots[i]->cancel();
            // Remembered here because the download has to be queued again whatever the job's
            // error() says once it has ended.
            cancelled[i] = true;
        }
    }
    std::unique_lock<std::mutex> lock(mutex);
    for (auto& slot : slots) {
        // Errors and byte counts are read only after the jobs have ended; until then either could
        // still change.
        while (slot && !slot->isFinished()) {
            wakeup->wait_for(lock, kDownloadWait);
        }
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) {
            continue;
        }
        const std::optional<LaunchError> failed = slots[i]->error();
        // A job that completed by itself between the last pass and the cancelling counts as done
        // and is not fetched again.
        if (!failed && !cancelled[i]) {
            mDownloadedBytes += static_cast<std::uint64_t>(slots[i]->currentBytes());
            continue;
        }
        if (failed && !stopError) {
            LOG_WARNING(product) << "Download of " << slots[i]->download().url
                                 << " failed while the downloads stopped; it is fetched again "
                                    "when the installation goes on: "
                                 << failed->toString();
        }
        // The bytes of a requeued download are left out of mDownloadedBytes, so fetching it again
        // does not count them twice. Being at the back of the queue, it is among the first to
        // start next time.
        mPlannedDownloads.push_back(slots[i]->download());
    }
    return stopError;
}

// Carries out the plan. Copies and decompressions go to the worker pool; the other operations run
// on this thread in plan order. Successful placements and permission changes also refresh the
// SHA-1 cache. The version marker is written only after the queued tasks have ended without an
// error or a stop.
std::optional<LaunchError> ProductInstaller::install() {
    mKeepRunning = true;
    LOG_DEBUG(product) << "Installing";
    reportProgress(0.0, true);
    // Declared before the cache, the counter and the lambdas that tasks use by reference, so at
    // scope exit it would be destroyed after them. Both exits that follow queued work therefore
    // reset it explicitly first; keep that in any new exit.
    std::optional<threadpool::Executer> pool;
    pool.emplace("installationWorker", kInstallationWorkers);
    auto cache = std::make_unique<Sha1Cacher>(*mFilesystem, mInstallDir / (mProductId + ".sha1"));
    const path placing = mInstallDir / kPlacingMarker;
    // A plan without operations changes no files, so it needs no record and goes straight on to
    // the version marker.
    if (!mFileOperations.empty()) {
        // Recorded before the first file changes: whatever stops the
        // placement, the folder is not taken for a finished installation.
        std::error_code ec;
        mFilesystem->create_directories(mInstallDir, ec);
        if (!mFilesystem->write_file_atomic(placing, mTargetVersion, ec)) {
            LOG_ERROR(product) << "Failed to record the installation in " << placing << ": "
                               << ec.message();
            mKeepRunning = false;
            LaunchError error(LaunchErrors::CANT_WRITE_FILE);
            error.setFile(placing, *mFilesystem).addDetails(ec.message());
            return error;
        }
    }

    std::uint64_t total = 0;
    // Progress is measured in operation sizes: each operation that succeeds adds its share to the
    // counter, which fraction() divides by this total.
    for (const FileOperation& op : mFileOperations) {
        total += op.size;
    }
    Counter counter{0};
    // Nothing to do is no progress yet, not 0/0.
    auto fraction = [&] { return total == 0 ? 0.0 : double(counter.load()) / double(total); };
    std::vector<std::future<std::optional<LaunchError>>> queued;
    // The whole cache file is rewritten on every save, so saving after each
    // file would cost the square of the file count; a save at most every
    // second, and one at the end, keeps what an interruption may lose small.
    std::atomic<std::int64_t> lastSave{std::chrono::steady_clock::now().time_since_epoch().count()};
    // Runs on several workers at once. The entry is looked up for its effect on the cache, and the
    // result is dropped.
    auto refreshCache = [this, &cache, &lastSave](const path& target) {
        if (!mKeepRunning) {
            return;
        }
        cache->get(mInstallDir / target);
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::int64_t last = lastSave.load();
        // The interval is converted to clock ticks to match the stored counts. If the last save
        // was at 10.0 s and two workers arrive at 11.2 s, both pass the time test, but only the
        // one whose exchange succeeds saves; the other finds lastSave changed.
        if (now - last >= std::chrono::steady_clock::duration(kCacheSaveInterval).count() &&
            lastSave.compare_exchange_strong(last, now)) {
            cache->save();
        }
    };
    // The order matters: lower the flag, let the pool end, then save the cache with no worker
    // still using it. Results of the queued tasks are not read on this path; the error passed in
    // is the one returned.
    auto stopWith = [&](const LaunchError& error) -> std::optional<LaunchError> {
        // Queued tasks see the flag and do nothing; running ones finish.
        mKeepRunning = false;
        pool.reset();
        cache->save();
        return error;
    };

    for (const FileOperation& op : mFileOperations) {
        if (!mKeepRunning) {
            break;
        }
        std::optional<LaunchError> error;
        switch (op.kind) {
            case FileOperationKind::CopyFile:
                // Placements of the one placing group touch different files:
                // they run side by side, each waiting for its own file to
                // reach the disk.
                queued.push_back(pool->submit(
                    [this, &refreshCache, &counter, op]() -> std::optional<LaunchError> {
                        // A task that starts after a stop returns no error, so stopping is not
                        // mistaken for a failed copy.
                        if (!mKeepRunning) {
                            return std::nullopt;
                        }
                        std::optional<LaunchError> failed = copyFile(op, counter);
                        if (!failed) {
                            refreshCache(op.destination);
                        }
                        return failed;
                    },
                    static_cast<std::int64_t>(op.size / 4)));
                break;
            case FileOperationKind::DeleteFile:
                error = deleteFile(op, counter);
                break;
            case FileOperationKind::Mklink:
                error = mklink(op, counter);
                break;
            case FileOperationKind::Mkdir:
                error = mkdir(op, counter);
                break;
            case FileOperationKind::Rmdir:
                error = rmdir(op, counter);
                break;
            case FileOperationKind::SetPermissions:
                error = setPermissions(op, counter);
                if (!error) {
                    // The permissions are already set at this point; only the cache refresh is
                    // left to a worker.
                    queued.push_back(pool->submit(
                        [&refreshCache, target = op.destination]() -> std::optional<LaunchError> {
                            refreshCache(target);
                            return std::nullopt;
                        },
                        0));
                }
                break;
            case FileOperationKind::Decompress:
                queued.push_back(pool->submit(
                    [this, &refreshCache, &counter, op]() -> std::optional<LaunchError> {
                        if (!mKeepRunning) {
                            return std::nullopt;
                        }
                        std::optional<LaunchError> failed = decompress(op, counter);
                        if (!failed) {
                            refreshCache(op.destination);
                        }
                        return failed;
                    },
                    static_cast<std::int64_t>(op.size)));
                break;
        }
        if (error) {
            return stopWith(*error);
        }
        reportProgress(fraction(), false);
    }
    for (auto& task : queued) {
        // Polls rather than blocking, so the bar keeps moving while the workers finish. Reporting
        // stays on this thread because mLastProgressReport has no lock.
        while (task.wait_for(kInstallPoll) != std::future_status::ready) {
            reportProgress(fraction(), false);
        }
    }
    std::optional<LaunchError> firstError;
    // Reads the result of each task and keeps the first error in queue order, not in time: if the
    // second and the fifth task fail, the second one's error is returned even when the fifth
    // failed earlier.
    for (auto& task : queued) {
        std::optional<LaunchError> error = task.get();
        if (error && !firstError) {
            firstError = std::move(error);
        }
    }
    // The workers have to be gone before the final save, which then holds what they added.
    pool.reset();
    cache->save();
    // On this exit and the next the placing marker stays in the folder, so it still counts as
    // unfinished.
    if (firstError) {
        return firstError;
    }
    if (!mKeepRunning) {
        // Paused or cancelled: no version marker for an unfinished folder.
        return std::nullopt;
    }
    reportProgress(1.0, true);
    std::error_code ec;
    if (!mFilesystem->write_file_atomic(mInstallDir / ".version", mTargetVersion, ec)) {
        LOG_ERROR(product) << "Failed to write .version file: " << ec.message();
        // A folder without its marker would be taken for an installation that
        // never finished, so the step fails and the next run repairs.
        LaunchError error(LaunchErrors::CANT_WRITE_FILE);
        error.setFile(mInstallDir / ".version", *mFilesystem).addDetails(ec.message());
        return error;
    }
    // The existence test covers a plan without operations, which wrote no marker. One left behind
    // by an earlier interrupted run is removed here as well.
    if (mFilesystem->exists(placing, ec) && !mFilesystem->remove(placing, ec)) {
        // Left in place, it only makes the next start place the files again.
        LOG_ERROR(product) << "Failed to remove " << placing << ": " << ec.message();
    }
    reportProgress(1.0, true);
    mKeepRunning = false;
    return std::nullopt;
}

// Runs once the files are in place and the staged copies are no longer needed.
void ProductInstaller::finalize() {
    removeStagingDirectory();
    reportProgress(1.0, true);
}

// Shared by Finalize and Cancel. A failure is logged and not returned, so leftover staged files
// neither fail a finished installation nor hold up a cancel.
void ProductInstaller::removeStagingDirectory() {
    LOG_INFO(product) << "Removing staging directory " << mStagingDir;
    std::error_code ec;
    if (!mFilesystem->remove_all(mStagingDir, ec)) {
        LOG_ERROR(product) << "Something went wrong when removing staging directory: "
                           << ec.message();
    }
}

}  // namespace product
