/*
 * Finds, changes and removes game instances and download entries by scanning the records it is
 * handed, and gives out instance ids from one process-wide counter. The two finders do the
 * searching, and the other instance functions build on them. On the download side, progress goes
 * into the pool, while two id lists separate running downloads from ended ones.
 */
#include "launcher/core/game/launch/GameInstanceLookups.h"

#include "common/src/utils/processstores/ProcessStores.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace model::game_instances {

std::uint32_t nextInstanceId() {
    // The initialiser runs on the first call and registers a reset that puts the counter back to
    // 1. fetch_add returns the value before the increment, so the first caller gets 1 and leaves
    // 2.
    static std::atomic<std::uint32_t> counter = [] {
        process_stores::registerReset([] { counter.store(1); });
        return 1u;
    }();
    return counter.fetch_add(1);
}

GameInstance* findById(GameInstances& record, std::uint32_t id) {
    const auto found =
        std::find_if(record.instances.begin(), record.instances.end(),
                     [id](const GameInstance& instance) { return instance.id == id; });
    return found == record.instances.end() ? nullptr : &*found;
}

const GameInstance* findById(const GameInstances& record, std::uint32_t id) {
    // The cast selects the non-const overload, since without it this function would call itself
    // forever. That overload only reads the record, and the result becomes const again on return.
    return findById(const_cast<GameInstances&>(record), id);
}

GameInstance* findByProductId(GameInstances& record, const std::string& productId) {
    const auto found =
        std::find_if(record.instances.begin(), record.instances.end(),
                     [&](const GameInstance& instance) { return instance.productId == productId; });
    return found == record.instances.end() ? nullptr : &*found;
}

std::string productIdOf(const GameInstances& record, std::uint32_t id) {
    const GameInstance* instance = findById(record, id);
    return instance != nullptr && instance->productId ? *instance->productId : std::string();
}

bool setStateByProductId(GameInstances& record, const std::string& productId,
                         GameInstanceState state) {
    GameInstance* instance = findByProductId(record, productId);
    if (instance == nullptr) {
        return false;
    }
    instance->state = state;
    return true;
}

bool removeById(GameInstances& record, std::uint32_t id) {
    GameInstance* instance = findById(record, id);
    if (instance == nullptr) {
        return false;
    }
    // Subtracting data() turns the pointer into an index, so the third instance gives begin() + 2.
    // Erasing shifts the later instances down, so pointers into the list from earlier lookups must
    // not be used afterwards.
    record.instances.erase(record.instances.begin() + (instance - record.instances.data()));
    return true;
}

bool removeByProductId(GameInstances& record, const std::string& productId) {
    GameInstance* instance = findByProductId(record, productId);
    if (instance == nullptr) {
        return false;
    }
    record.instances.erase(record.instances.begin() + (instance - record.instances.data()));
    return true;
}

void addProductInstance(GameInstances& record, const std::string& productId) {
    if (findByProductId(record, productId) != nullptr) {
        return;
    }
    GameInstance instance;
    // The id is drawn only after the duplicate check, so a repeated call for one product uses up
    // no id.
    instance.id = nextInstanceId();
    instance.productId = productId;
    instance.state = GameInstanceState::Waiting;
    record.instances.push_back(std::move(instance));
}

}  // namespace model::game_instances

namespace model::download_queue {

std::optional<std::uint32_t> gameInstanceIdOf(const DownloadQueue& record,
                                              const std::string& downloadId) {
    // Uses find because operator[] would insert an entry for an unknown download.
    const auto found = record.pool.find(downloadId);
    if (found == record.pool.end()) {
        return std::nullopt;
    }
    return found->second.gameInstanceId;
}

void updateProgress(DownloadQueue& record, const GameInstance* instance, DownloadState state,
                    double progress, std::uint64_t currentBytes, std::uint64_t totalBytes) {
    if (instance == nullptr || !instance->downloadId) {
        return;
    }
    // operator[] creates the missing entry, and an existing one keeps the fields not assigned
    // below. The current and completed lists are left alone.
    Download& download = record.pool[*instance->downloadId];
    download.state = state;
    download.progress = progress;
    download.currentBytes = std::to_string(currentBytes);
    download.totalBytes = std::to_string(totalBytes);
    download.gameInstanceId = instance->id;
}

namespace {

void removeFrom(std::vector<std::string>& list, const std::string& id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

void markCurrent(DownloadQueue& record, const std::string& downloadId) {
    // Leaving the other list first keeps an id out of both at once. An id already in current keeps
    // its position.
    removeFrom(record.completed, downloadId);
    if (std::find(record.current.begin(), record.current.end(), downloadId) ==
        record.current.end()) {
        record.current.push_back(downloadId);
    }
}

void markCompleted(DownloadQueue& record, const std::string& downloadId) {
    removeFrom(record.current, downloadId);
    if (std::find(record.completed.begin(), record.completed.end(), downloadId) ==
        record.completed.end()) {
        record.completed.push_back(downloadId);
    }
}

}  // namespace model::download_queue
