#pragma once
// Lookups on the game-instances record and the download-queue record, and the
// process-wide source of instance ids. None takes a lock: the caller holds the
// record's store (write access) for the call and while it uses a result, which
// points into the record.

#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <optional>
#include <string>

namespace model::game_instances {

// 1 first, then 2, ...; never the same twice in a process. Any thread.
std::uint32_t nextInstanceId();

GameInstance* findById(GameInstances& record, std::uint32_t id);
const GameInstance* findById(const GameInstances& record, std::uint32_t id);
// Byte-for-byte; instances without a product id are never found.
GameInstance* findByProductId(GameInstances& record, const std::string& productId);
std::string productIdOf(const GameInstances& record, std::uint32_t id);
bool setStateByProductId(GameInstances& record, const std::string& productId,
                         GameInstanceState state);
bool removeById(GameInstances& record, std::uint32_t id);
bool removeByProductId(GameInstances& record, const std::string& productId);
// Appends a Waiting instance with a new id unless the product has one.
void addProductInstance(GameInstances& record, const std::string& productId);

}  // namespace model::game_instances

namespace model::download_queue {

std::optional<std::uint32_t> gameInstanceIdOf(const DownloadQueue& record,
                                              const std::string& downloadId);
// Writes the progress into the pool entry of the instance's download, made
// when absent; nothing for no instance or one without a download.
void updateProgress(DownloadQueue& record, const GameInstance* instance, DownloadState state,
                    double progress, std::uint64_t currentBytes, std::uint64_t totalBytes);
// Lists the download as running: in current once, not in completed.
void markCurrent(DownloadQueue& record, const std::string& downloadId);
// Lists the download as ended: out of current, in completed once.
void markCompleted(DownloadQueue& record, const std::string& downloadId);

}  // namespace model::download_queue
