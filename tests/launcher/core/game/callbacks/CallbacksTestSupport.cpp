#include "tests/launcher/core/game/callbacks/CallbacksTestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "common/src/utils/logging/LogDestinations.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"

namespace callbacks_test {

using GameInstancesStore = ModelDataStore<model::GameInstances>;

TempFolder::TempFolder() {
    std::random_device random;
    auto folder = std::filesystem::temp_directory_path() /
                  ("running_game_test_" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(folder);
    path_ = vantor::filesystem::path::from_native(std::filesystem::canonical(folder).string());
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_.native(), ignored);
}

vantor::filesystem::path TempFolder::write(const std::string& relative,
                                           const std::string& text) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(std::filesystem::path(file.native()).parent_path());
    std::ofstream(file.native(), std::ios::binary) << text;
    return file;
}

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
    logging::setupCustomLog([lines = lines_](std::string_view line) {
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
