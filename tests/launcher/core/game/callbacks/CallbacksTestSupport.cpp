/*
 * Backs the callbacks' tests with shared helpers for observing and resetting state. The consumer
 * gathers log entries under a mutex and signals each delivery, so a test can wait for entries that
 * arrive from another thread. The log capture redirects the launcher's log into memory until it is
 * destroyed, and the last two functions edit the instance store shared by the process.
 */
#include "tests/launcher/core/game/callbacks/CallbacksTestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "common/src/utils/logging/LogDestinations.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "tests/support/log_capture/SinkFromNow.h"

namespace callbacks_test {

using GameInstancesStore = ModelDataStore<model::GameInstances>;

void RecordingConsumer::consume(LogEntryList& entries) {
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        entries_.insert(entries_.end(), entries.begin(), entries.end());
    }
    entries.clear();
    changed_.notify_all();
}

std::vector<LogEntry> RecordingConsumer::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

int RecordingConsumer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

bool RecordingConsumer::waitFor(std::function<bool(const std::vector<LogEntry>&)> condition,
                                std::chrono::milliseconds limit) const {
    // The condition runs with the mutex held, so it must use the entries passed to it; calling
    // entries() or calls() from inside it would lock the same mutex twice.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return condition(entries_); });
}

bool RecordingConsumer::waitForCount(std::size_t count) const {
    return waitFor(
        [count](const std::vector<LogEntry>& entries) { return entries.size() >= count; });
}

struct LogCapture::Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>()) {
    // The sink keeps its own reference to the lines, so the storage outlives the capture for as
    // long as the sink exists.
    test_support::installSinkFromNow([lines = lines_](std::string_view line) {
        std::lock_guard lock(lines->mutex);
        lines->lines.emplace_back(line);
    });
}

LogCapture::~LogCapture() {
    logging::restoreFileLog();
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(lines_->mutex);
    return lines_->lines;
}

bool LogCapture::contains(const std::string& text) const {
    // Searches a snapshot, so the mutex is not held during the search.
    for (const auto& line : lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::uint32_t addInstance() {
    GameInstancesStore::Accessor instances;
    model::GameInstance instance;
    instance.id = model::game_instances::nextInstanceId();
    instance.state = model::GameInstanceState::Waiting;
    instances.write().instances.push_back(instance);
    return instance.id;
}

void clearInstances() {
    GameInstancesStore::Accessor instances;
    instances.write().instances.clear();
}

}  // namespace callbacks_test
