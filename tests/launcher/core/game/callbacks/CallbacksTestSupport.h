#pragma once
// What the running-game callbacks' tests share: a temporary folder, a host and
// a game controller to own the callbacks, a consumer that records what it is
// given and a capture of the launcher's own log lines.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/controller/LauncherHost.h"
#include "launcher/core/game/launch/LogConsumer.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/game_watch/GameWatch.h"
#include "tests/support/TempFolder.h"

namespace callbacks_test {

using game_test::CallCounter;
using game_test::InstanceWatch;

using test_support::TempFolder;

class TestHost : public tarvelund_java::LauncherHost {
public:
    vantor::filesystem::path workDirectory() const override { return work; }
    std::optional<vantor::filesystem::path> javaRuntimePath() const override { return java; }
    std::shared_ptr<vantor::net::NetQueue> netQueue() const override { return queue; }
    void closeMainWindow() override {}

    vantor::filesystem::path work;
    std::optional<vantor::filesystem::path> java;
    std::shared_ptr<vantor::net::NetQueue> queue;
};

// Takes every entry it is offered; waits for what it has received.
class RecordingConsumer : public LogConsumer {
public:
    void consume(LogEntryList& entries) override;
    std::vector<LogEntry> entries() const;
    int calls() const;
    bool waitFor(std::function<bool(const std::vector<LogEntry>&)> condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
    bool waitForCount(std::size_t count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<LogEntry> entries_;
    int calls_ = 0;
};

// Collects the launcher's log lines while it lives; one at a time per process.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;

private:
    struct Lines;
    std::shared_ptr<Lines> lines_;
};

// Puts a fresh instance in the store (state Waiting) and gives its id.
std::uint32_t addInstance();
void clearInstances();

}  // namespace callbacks_test
