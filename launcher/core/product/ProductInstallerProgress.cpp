// How the installer shows itself in the model stores: the product's game
// instance and its download entry, one weighted progress value, the states
// of each step and the errors. Every write holds both stores in one batch.

#include <algorithm>

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/product/ProductInstaller.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace product {

using model::DownloadQueue;
using model::DownloadState;
using model::GameInstances;
using model::GameInstanceState;
using model::LaunchError;

namespace {

using Batch = ModelChangeBatch<DownloadQueue, GameInstances>;

// Caps unforced updates at roughly 30 a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(33);

// The states that end a download entry. Paused is not among them, so a paused entry stays attached
// to its instance and the next run continues with it.
bool retires(DownloadState state) {
    return state == DownloadState::Succeeded || state == DownloadState::Errored ||
           state == DownloadState::Cancelled;
}

// The installer's own game instance in the batch; null, and logged, when it
// has none or the instance is gone.
model::GameInstance* findOwnInstance(Batch& batch, const std::optional<std::uint32_t>& id) {
    // run() sets the id at its start and clears it before returning, so this branch means a call
    // from outside a run.
    if (!id) {
        LOG_ERROR(product) << "mInstanceId is unset!";
        return nullptr;
    }
    model::GameInstance* instance =
        model::game_instances::findById(batch.write<GameInstances>(), *id);
    if (!instance) {
        LOG_ERROR(product) << "Couldn't get hold of game instance! This was unexpected";
    }
    return instance;
}

// The step's download and instance states; the steps that have none show nothing.
std::optional<std::pair<DownloadState, GameInstanceState>> stepStates(
    ProductInstaller::State step) {
    // The instance shows Downloading through all four working steps; only the download state tells
    // them apart, and Install and Finalize share one. The remaining steps have no span, so
    // progress reported during them is dropped.
    switch (step) {
        case ProductInstaller::State::Prepare:
            return std::pair{DownloadState::Preparing, GameInstanceState::Downloading};
        case ProductInstaller::State::Download:
            return std::pair{DownloadState::Downloading, GameInstanceState::Downloading};
        case ProductInstaller::State::Install:
        case ProductInstaller::State::Finalize:
            return std::pair{DownloadState::Finalizing, GameInstanceState::Downloading};
        default:
            return std::nullopt;
    }
}

}  // namespace

// Safe to call at the start of each run: it finds or creates the instance, and writes a download
// entry only when the instance has none. A run after a pause therefore keeps the entry and the
// progress it shows.
std::uint32_t ProductInstaller::ensureDownloadEntry(const std::string& productId,
                                                    model::DownloadIntent intent) {
    Batch batch;
    GameInstances& instances = batch.write<GameInstances>();
    model::GameInstance* instance = model::game_instances::findByProductId(instances, productId);
    if (!instance) {
        model::GameInstance created;
        created.id = model::game_instances::nextInstanceId();
        created.state = GameInstanceState::Waiting;
        created.productId = productId;
        instances.instances.push_back(std::move(created));
        // Taken after the push_back, which may move the elements and would invalidate an earlier
        // pointer.
        instance = &instances.instances.back();
    }
    if (!instance->downloadId) {
        const std::string id = "download-" + productId;
        instance->downloadId = id;
        DownloadQueue& queue = batch.write<DownloadQueue>();
        // A download of an earlier installation of the product has the same
        // id: listed once, as running again.
        model::download_queue::markCurrent(queue, id);
        model::Download& entry = queue.pool[id];
        // The pool may still hold the entry of an earlier installation under this id; assigning a
        // blank one clears whatever the fields below don't set.
        entry = model::Download{};
        entry.id = id;
        entry.state = DownloadState::Preparing;
        entry.intent = intent;
        entry.progress = 0.0;
        entry.currentBytes = "0";
        entry.totalBytes = "0";
        entry.gameInstanceId = instance->id;
    }
    return instance->id;
}

// Turns the weights into the part of the 0 to 1 bar that belongs to the step. With the default
// weights, Install has 0.27 + 0.40 = 0.67 before it and spans 0.67 to 0.98. On a fresh install the
// sum is 0.75, so Download runs from 0.02 / 0.75 to 0.42 / 0.75, about 0.03 to 0.56.
std::optional<ProductInstaller::StepSpan> ProductInstaller::stepSpan(State step) const {
    const auto states = stepStates(step);
    if (!states) {
        return std::nullopt;
    }
    float total = 0.0f;
    float before = 0.0f;
    for (const auto& [key, weight] : mPhaseWeights) {
        total += weight;
        if (key < static_cast<std::int32_t>(step)) {
            before += weight;
        }
    }
    const auto own = mPhaseWeights.find(static_cast<std::int32_t>(step));
    const float w = own == mPhaseWeights.end() ? 0.0f : own->second;
    // Guards the divisions below; with no weight at all the step sits at zero.
    if (total <= 0.0f) {
        return StepSpan{states->first, states->second, 0.0, 0.0};
    }
    return StepSpan{states->first, states->second, double(before / total),
                    double((before + w) / total)};
}

// Writes one progress report. An unknown id is ignored without a log line, which covers the 0 that
// the report methods pass when mInstanceId is unset.
void ProductInstaller::updateModel(std::uint32_t instanceId, DownloadState downloadState,
                                   GameInstanceState instanceState, double progress,
                                   std::uint64_t currentBytes, std::uint64_t totalBytes) {
    Batch batch;
    GameInstances& instances = batch.write<GameInstances>();
    model::GameInstance* instance = model::game_instances::findById(instances, instanceId);
    if (!instance) {
        return;
    }
    const bool stateChanged = instance->state != instanceState;
    bool retired = false;
    if (instance->downloadId) {
        DownloadQueue& queue = batch.write<DownloadQueue>();
        model::download_queue::updateProgress(queue, instance, downloadState, progress,
                                              currentBytes, totalBytes);
        if (retires(downloadState)) {
            model::download_queue::markCompleted(queue, *instance->downloadId);
            retired = true;
        }
    }
    if (stateChanged) {
        instance->state = instanceState;
    }
    // Cleared last, because updateProgress and markCompleted above still need the id to find the
    // entry.
    if (retired) {
        instance->downloadId.reset();
    }
}

// Used for pause, resume and cancel, which change states but have no progress of their own: the
// entry's progress and byte counts are not written here.
void ProductInstaller::setStates(GameInstanceState instanceState, DownloadState downloadState) {
    Batch batch;
    model::GameInstance* instance = findOwnInstance(batch, mInstanceId);
    if (!instance) {
        return;
    }
    instance->state = instanceState;
    if (!instance->downloadId) {
        LOG_ERROR(product) << "The game instance doesn't have a download ID";
        return;
    }
    DownloadQueue& queue = batch.write<DownloadQueue>();
    queue.pool[*instance->downloadId].state = downloadState;
    // A cancelled download loses its link to the instance, so a later run builds a new entry. A
    // paused or preparing one keeps it.
    if (retires(downloadState)) {
        model::download_queue::markCompleted(queue, *instance->downloadId);
        instance->downloadId.reset();
    }
}

void ProductInstaller::handleError(const LaunchError& error) {
    LOG_ERROR(product) << "Product installer error: " << error.toString();
    // Stored before the instance is looked up, so failure() has the error even when the instance
    // is gone.
    mFailure = error;
    Batch batch;
    model::GameInstance* instance = findOwnInstance(batch, mInstanceId);
    if (!instance) {
        return;
    }
    instance->errors.push_back(error);
    // run() chose this state at its start, by whether the install folder already existed.
    instance->state = mFailureState;
    if (!instance->downloadId) {
        LOG_ERROR(product) << "The game instance doesn't have a download ID";
        return;
    }
    DownloadQueue& queue = batch.write<DownloadQueue>();
    queue.pool[*instance->downloadId].state = DownloadState::Errored;
    model::download_queue::markCompleted(queue, *instance->downloadId);
}

// Only answers the question; the callers stamp mLastProgressReport after they have written, so a
// skipped report does not postpone the next one. The cast drops fractions: 33.9 ms counts as 33
// and is still too early, 34 ms is due.
bool ProductInstaller::progressDue(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && std::chrono::duration_cast<std::chrono::milliseconds>(
                      now - mLastProgressReport) <= kProgressInterval) {
        return false;
    }
    return true;
}

// The fraction runs from 0 to 1 within the current step and is mapped onto that step's span.
// Halfway through Install with the default weights gives 0.67 + 0.31 * 0.5 = 0.825.
void ProductInstaller::reportProgress(double fraction, bool force) {
    if (!progressDue(force)) {
        return;
    }
    const std::optional<StepSpan> span = stepSpan(mState);
    if (!span) {
        return;
    }
    updateModel(mInstanceId.value_or(0), span->downloadState, span->instanceState,
                span->start + (span->end - span->start) * fraction, 0, 0);
    mLastProgressReport = std::chrono::steady_clock::now();
}

// Like reportProgress(), but derives the fraction from the bytes and passes them on for display.
// With the default weights, 50 of 200 bytes in the Download step gives 0.27 + 0.40 * 0.25 = 0.37.
void ProductInstaller::reportDownloadProgress(std::uint64_t current, std::uint64_t total,
                                              bool force) {
    if (!progressDue(force)) {
        return;
    }
    const std::optional<StepSpan> span = stepSpan(mState);
    if (!span) {
        return;
    }
    // Nothing to download is no progress yet, not 0/0.
    const double fraction = total == 0 ? 0.0 : double(current) / double(total);
    updateModel(mInstanceId.value_or(0), span->downloadState, span->instanceState,
                span->start + (span->end - span->start) * fraction, current, total);
    mLastProgressReport = std::chrono::steady_clock::now();
}

}  // namespace product
