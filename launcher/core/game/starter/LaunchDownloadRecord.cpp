/*
 * Mirrors one launch into two stores: the game instance's state and download id, and the download
 * queue's lists and pool entry under that id. Registering creates the link, updating writes
 * through it, and finishing moves the id from the current list to the completed one and clears it
 * from the instance. All three look the instance up again by its number, so no instance pointer is
 * kept between calls.
 */
#include "launcher/core/game/starter/LaunchDownloadRecord.h"

#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace tarvelund_java {

namespace {

using InstancesStore = ModelDataStore<model::GameInstances>;
using DownloadsStore = ModelDataStore<model::DownloadQueue>;

std::atomic<std::uint64_t> downloadCounter{0};

}  // namespace

void LaunchDownloadRecord::registerDownload() {
    InstancesStore::Accessor instances;
    model::GameInstance* instance = model::game_instances::findById(instances.write(), instanceId_);
    if (instance == nullptr) {
        return;
    }
    // An id that is already set is kept, so the pool entry below is reused instead of a second one
    // being made.
    if (!instance->downloadId) {
        instance->downloadId = "JavaGameDownload" + std::to_string(downloadCounter++);
    }
    instance->state = model::GameInstanceState::Downloading;
    DownloadsStore::Accessor downloads;
    auto& queue = downloads.write();
    queue.current.push_back(*instance->downloadId);
    // operator[] creates the entry when the id is new to the pool.
    model::Download& record = queue.pool[*instance->downloadId];
    record.id = *instance->downloadId;
    record.gameInstanceId = instanceId_;
    record.state = model::DownloadState::Preparing;
    record.intent = model::DownloadIntent::Install;
}

void LaunchDownloadRecord::updateDownload(double progress, std::uint64_t totalBytes,
                                          model::DownloadState state) {
    InstancesStore::Accessor instances;
    model::GameInstance* instance = model::game_instances::findById(instances.write(), instanceId_);
    if (instance == nullptr) {
        return;
    }
    if (!instance->downloadId) {
        registerDownload();
    }
    DownloadsStore::Accessor downloads;
    // Rounded down to whole bytes: 1000 bytes at a progress of 0.3337 count as 333.
    const auto current =
        static_cast<std::uint64_t>(std::floor(static_cast<double>(totalBytes) * progress));
    model::download_queue::updateProgress(downloads.write(), instance, state, progress, current,
                                          totalBytes);
}

void LaunchDownloadRecord::finishDownload(model::DownloadState state) {
    InstancesStore::Accessor instances;
    model::GameInstance* instance = model::game_instances::findById(instances.write(), instanceId_);
    if (instance == nullptr) {
        return;
    }
    instance->state = state == model::DownloadState::Succeeded
                          ? model::GameInstanceState::Running
                          : model::GameInstanceState::LaunchFailed;
    if (instance->downloadId) {
        DownloadsStore::Accessor downloads;
        auto& queue = downloads.write();
        const auto found =
            std::find(queue.current.begin(), queue.current.end(), *instance->downloadId);
        if (found != queue.current.end()) {
            queue.current.erase(found);
        }
        queue.completed.push_back(*instance->downloadId);
        const auto record = queue.pool.find(*instance->downloadId);
        if (record != queue.pool.end()) {
            // A failed download is filled up to its total as well, so within the record only the
            // state tells it from a successful one.
            record->second.currentBytes = record->second.totalBytes;
            record->second.state = state;
            record->second.progress = 1.0;
        }
    }
    // Cleared last because the list and pool steps above still need the id; the next registration
    // then makes a new one.
    instance->downloadId.reset();
}

double LaunchDownloadRecord::downloadProgress(std::uint64_t done, std::uint64_t total) {
    if (total == 0) {
        return 0.5;
    }
    // The cap holds the result at 1.0 when done exceeds the total. 25 of 100 gives 0.5 + 0.5 x
    // 0.25 = 0.625.
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    return 0.5 + 0.5 * fraction;
}

}  // namespace tarvelund_java
