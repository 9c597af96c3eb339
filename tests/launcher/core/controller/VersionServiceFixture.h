/*
 * Runs a real version manager against a local HTTPS service and lets a test wait for the results.
 * SetUp empties the stores, which outlive a single test, then prepares the folder and the network
 * queue. A test first sets the service's answers and installed files, then calls startManager,
 * because the manager begins its work on construction. Results are awaited through the store with
 * waitForVersions or through the callbacks with getVersion, both with a time limit, so a lost
 * answer fails a test instead of hanging it.
 */
#pragma once
// A metadata service on the loopback interface, a fresh work folder and clean
// model stores for the tests of the version manager and the launch code.

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "launcher/core/controller/GameVersionManager.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace testing_support {

using model::tarvelund_java::GameVersions;

// The stores are reached without any fixture object, so what one test leaves there would be seen
// by the next.
inline void resetStores() {
    ModelDataStore<GameVersions>::Accessor versions;
    versions.write() = {};
    ModelDataStore<model::tarvelund_java::LauncherProfilesFile>::Accessor profiles;
    profiles.write() = {};
    ModelDataStore<model::tarvelund_java::Users>::Accessor users;
    users.write() = {};
    ModelDataStore<model::Constants>::Accessor constants;
    constants.write() = {};
}

// Returns a copy, which stays usable after the accessor has ended and does not change under the
// caller.
inline GameVersions versionsSnapshot() {
    ModelDataStore<GameVersions>::Accessor versions;
    return versions.read();
}

// Waits until the game-versions store satisfies the predicate. The listener
// only copies the value, so no lock is taken in the opposite order.
inline bool waitForVersions(const std::function<bool(const GameVersions&)>& predicate,
                            std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::mutex mutex;
    std::condition_variable changed;
    GameVersions latest;
    // Subscribed before the snapshot is taken, so a change that falls between the two still
    // reaches the listener. It is declared after the variables the listener uses and so ends
    // before them.
    auto subscription =
        ModelDataStore<GameVersions>::instance().subscribe([&](const GameVersions& value) {
            std::lock_guard<std::mutex> guard(mutex);
            latest = value;
            changed.notify_all();
        });
    // Read before the mutex is taken: the listener locks the mutex during a store change, and
    // reading the store while holding it would reverse that order.
    GameVersions initial = versionsSnapshot();
    std::unique_lock<std::mutex> lock(mutex);
    // The store may already fit, and then no further change might ever come to wake the wait.
    if (predicate(initial)) {
        return true;
    }
    // The predicate is tested before sleeping, so a change that arrived before the lock is not
    // missed. At the timeout the predicate's last result is returned.
    return changed.wait_for(lock, timeout, [&] { return predicate(latest); });
}

// The outcome of one getVersion or downloadConfiguration call.
struct Outcome {
    // Must stay above the future, whose initializer uses it; members are initialized in the order
    // of declaration.
    std::promise<std::string> promise;
    std::future<std::string> future = promise.get_future();

    // "ok:<id>" on success, "error:<text>" on failure.
    std::string wait() {
        // A missing callback ends as the text "timeout", which equals no expected outcome. get()
        // empties the future, so wait() works once per object.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            return "timeout";
        }
        return future.get();
    }
};

class VersionServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStores();
        ASSERT_TRUE(vantor::net::initNetworking());
        const auto base = std::filesystem::temp_directory_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep test processes that run side by side out of each
        // other's folders.
        workFolder_ =
            base / ("versions-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same process id may have left.
        std::filesystem::remove_all(workFolder_);
        std::filesystem::create_directories(workFolder_);
        workDirectory = vantor::filesystem::path::from_native(workFolder_.string());
        vantor::net::NetQueueSettings settings;
        // The service is addressed over https, so the queue needs its certificate bundle for the
        // connections to succeed.
        settings.caBundlePath = service.caBundlePath();
        queue = vantor::net::NetQueue::create(settings);
    }

    void TearDown() override {
        // The manager was given a reference to the queue, so it goes first; the folder is removed
        // last, when neither can write there.
        manager.reset();
        queue.reset();
        std::filesystem::remove_all(workFolder_);
    }

    // A launch configuration of the given type, naming a version or none.
    static model::tarvelund_java::TarvelundJavaConfiguration configuration(
        const std::string& type, std::optional<std::string> lastVersionId) {
        model::tarvelund_java::TarvelundJavaConfiguration result(type);
        result.name = "Config " + type;
        result.lastVersionId = std::move(lastVersionId);
        return result;
    }

    controller::GameVersionManagerSettings managerSettings() const {
        return {service.httpsUrl("/tv")};
    }

    // Answers, the manifest and installed versions have to be in place before this call.
    void startManager() {
        manager = std::make_unique<controller::GameVersionManager>(
            vantor::filesystem::default_filesystem(), workDirectory, *queue, managerSettings());
    }

    // Serves the version file at an address whose folder is its SHA-1.
    std::string publishVersion(const std::string& id, const std::string& text) {
        // The hash is taken from the same text that is served, so the folder in the address
        // matches the content.
        const std::string path = "/v1/packages/" + vashel::sha1Hex(text) + "/" + id + ".json";
        service.serveBytes(path, text, "application/json");
        return service.httpsUrl(path);
    }

    void serveManifest(const std::string& text) {
        service.serveBytes("/tv/game/version_manifest.json", text, "application/json");
    }

    // The layout is versions/1.0/1.0.json for the folder "1.0". The temporary stream closes at the
    // end of its statement, so the file is complete on return.
    void installVersion(const std::string& folder, const std::string& text) {
        std::filesystem::create_directories(workFolder_ / "versions" / folder);
        std::ofstream(workFolder_ / "versions" / folder / (folder + ".json")) << text;
    }

    // A file that does not exist reads as an empty string.
    std::string readInstalled(const std::string& id) {
        std::ifstream in(workFolder_ / "versions" / id / (id + ".json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Waits until the manifest was handled: its latest map is in the store.
    bool waitForManifest(const std::string& type, const std::string& id) {
        return waitForVersions([&](const GameVersions& versions) {
            const auto found = versions.latest.find(type);
            return found != versions.latest.end() && found->second == id;
        });
    }

    // Turns the callback interface into a blocking call. One of the two callbacks is expected,
    // once: the promise takes a single value.
    std::string getVersion(const std::string& id) {
        Outcome outcome;
        manager->getVersion(
            id,
            [&](const model::tarvelund_java::GameVersionInfo& info) {
                outcome.promise.set_value("ok:" + info.id);
            },
            [&](const std::string& error) { outcome.promise.set_value("error:" + error); });
        return outcome.wait();
    }

    std::filesystem::path workFolder_;
    vantor::filesystem::path workDirectory;
    vantor::test::LoopbackService service;
    std::shared_ptr<vantor::net::NetQueue> queue;
    std::unique_ptr<controller::GameVersionManager> manager;
};

}  // namespace testing_support
