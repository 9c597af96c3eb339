/*
 * Gives each skin test its own temporary folder and helpers that reach the skins file and the data
 * stores without going through the manager. SetUp() prepares the folder, queue and event thread
 * but builds no manager, so a test can plant a file first and call makeManager() when ready. The
 * same folder serves until TearDown(), which lets a test reset the manager and build another one
 * to act as a restart.
 */
#pragma once
// A skin manager over a fresh work folder, with its event thread, task runner
// and a net queue that trusts the loopback account API, and a clock the test
// moves by hand.

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/controller/SkinManager.h"
#include "launcher/core/model/Users.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace skins_test {

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vantor::net::initNetworking());
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // A slash, as in the names of parameterized tests, would split the folder name into nested
        // directories.
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        folder = std::filesystem::temp_directory_path() /
                 ("skins-" + name + "-" + std::to_string(::getpid()));
        // An earlier run that ended early may have left a folder under the same name and process
        // id.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        vantor::net::NetQueueSettings queueSettings;
        queueSettings.caBundlePath = service.caBundlePath();
        queue = vantor::net::NetQueue::create(queueSettings);
        events.start();
    }

    void TearDown() override {
        // The manager goes first, because its teardown may still save into the folder and it was
        // built on the event thread.
        manager.reset();
        events.stop();
        std::filesystem::remove_all(folder);
    }

    // The long default delay keeps timed saves out of a test, so the file changes at reset. On a
    // second call the new manager is built before the old one is destroyed, so a restart needs
    // manager.reset() beforehand.
    void makeManager(std::chrono::milliseconds saveDelay = std::chrono::seconds(60)) {
        controller::SkinManagerSettings settings;
        settings.accountApiBaseUrl = service.httpsUrl("/api");
        settings.saveDelay = saveDelay;
        // Reads now on each call, so advanceClock() also affects a manager that already exists.
        settings.clock = [this] { return std::chrono::steady_clock::time_point(now.load()); };
        manager = std::make_unique<controller::SkinManager>(
            vantor::filesystem::default_filesystem(), events,
            vantor::filesystem::path::from_native(folder.string()), queue, tasks, settings);
    }

    void advanceClock(std::chrono::seconds by) { now = now.load() + by; }

    std::filesystem::path skinsFile() const { return folder / "launcher_skins.json"; }

    // A file that can't be opened gives an empty string, not an error.
    std::string readFile(const std::filesystem::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // manager is built.
    void writeFile(const std::filesystem::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << text;
    }

    void selectUser(const std::string& accessToken) {
        ModelDataStore<model::tarvelund_java::Users>::Accessor users;
        auto& value = users.write();
        value.userMap["user-1"].accessToken = accessToken;
        value.selectedUserId = "user-1";
    }

    // Returns a copy, which later changes by the manager don't touch.
    model::tarvelund_java::Skins skins() {
        ModelDataStore<model::tarvelund_java::Skins>::Accessor store;
        return store.read();
    }

    std::filesystem::path folder;
    vantor::test::LoopbackService service;
    std::shared_ptr<vantor::net::NetQueue> queue;
    EventThread events;
    controller::TaskRunner tasks{"skins_test"};
    std::atomic<std::chrono::steady_clock::duration> now{std::chrono::hours(1)};
    // Declared last and so destroyed first, while the queue, event thread and task runner still
    // exist.
    std::unique_ptr<controller::SkinManager> manager;
};

}  // namespace skins_test
