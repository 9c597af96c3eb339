/*
 * Gives each test a queue that accepts the certificate of its own loopback service. A test puts
 * local copies in place with write, runs a download with sink() as its log, and then compares
 * files, recorded requests and log entries. The entries are shared with whatever thread logs, so a
 * mutex guards them.
 */
#pragma once
// A loopback content service, a net queue that trusts it, a fresh folder and a
// log sink that keeps its entries: what the game-file download tests share.

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/game/launch/LaunchLogSink.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace launch_test {

class DownloadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        vantor::net::NetQueueSettings settings;
        settings.caBundlePath = service.caBundlePath();
        queue = vantor::net::NetQueue::create(settings);
    }
    // Lets go of the queue while the service, the folder and the log entries still exist; members
    // are destroyed only after this.
    void TearDown() override { queue.reset(); }

    vantor::filesystem::path at(const std::string& relative) const { return folder_.at(relative); }
    void write(const std::string& relative, const std::string& content) const {
        folder_.write(relative, content);
    }
    std::string read(const std::string& relative) const { return folder_.read(relative); }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(root_ / relative);
    }

    // The sink refers to the fixture and must not be called after the fixture is gone.
    tarvelund_java::LaunchLogSink sink() {
        return [this](LogEntry entry) {
            std::lock_guard lock(entriesMutex_);
            entries_.push_back(std::move(entry));
        };
    }
    // Returns a copy made under the lock, so a caller can walk through it while more entries
    // arrive.
    std::vector<LogEntry> entries() {
        std::lock_guard lock(entriesMutex_);
        return entries_;
    }
    // Whether an entry at the level begins with the text.
    bool logged(LogEntry::Level level, const std::string& start) {
        for (const auto& entry : entries()) {
            if (entry.level == level && entry.message.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    vantor::filesystem::base_filesystem& fs = vantor::filesystem::default_filesystem();
    vantor::test::LoopbackService service;
    std::shared_ptr<vantor::net::NetQueue> queue;

private:
    test_support::TempFolder folder_{"gamefiles"};
    // Refers to a path inside folder_, so folder_ has to be declared, and thereby constructed,
    // first.
    const std::filesystem::path& root_ = folder_.root();
    std::mutex entriesMutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace launch_test
