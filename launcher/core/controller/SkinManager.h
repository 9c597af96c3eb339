#pragma once
// The Java game's character skins: the two built-in defaults and the user's
// own skins in the skins model, kept in "launcher_skins.json" in the work
// directory with a delayed save, and the profile's active skin and capes at
// the account API.
//
// Threads: the edits run on the caller's thread; the account operations run
// as tasks on the controller's task runner and hold nothing of this object,
// so they may end after it is gone. The delayed save runs on the controller's
// event thread. The controller owns the manager; the filesystem, the event
// thread and the task runner must outlive it.

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/controller/AccountApiRecords.h"
#include "launcher/core/controller/DelayedModelSave.h"
#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/controller/TaskRunner.h"
#include "launcher/core/model/ControllerResults.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/utils/Cache.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "launcher/core/utils/eventthread/EventThread.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace controller {

struct SkinManagerSettings {
    // Every account API path is appended to this.
    std::string accountApiBaseUrl = "https://api.vantor.net";
    // How long after the last change the skins file is written.
    std::chrono::milliseconds saveDelay{5000};
    // The caches' time source.
    util::SteadyClockSource clock = &std::chrono::steady_clock::now;
};

class SkinManager {
public:
    using SkinResult = MethodResult<model::tarvelund_java::Skin>;
    using CapesResult = MethodResult<tarvelund_java::Capes>;
    using SkinCache = util::Cache<std::string, SkinResult>;
    using CapesCache = util::Cache<std::string, CapesResult>;

    SkinManager(vantor::filesystem::base_filesystem& filesystem, EventThread& eventThread,
                const vantor::filesystem::path& workDir,
                std::shared_ptr<vantor::net::NetQueue> netQueue, TaskRunner& tasks,
                SkinManagerSettings settings = {});
    // Writes a pending change at once.
    ~SkinManager();
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    SkinResult addCustomSkin(model::tarvelund_java::Skin skin);
    MethodResult<void> deleteCustomSkin(const std::string& id);

    std::future<SkinResult> getActiveSkin(const std::string& profileId);
    std::future<CapesResult> getCapes(const std::string& profileId);
    std::future<MethodResult<void>> activateSkin(model::tarvelund_java::Skin skin,
                                                 const std::string& profileId);

    // Blocking account API requests of a task thread; false when the request
    // failed or the queue is gone.
    static bool requestSkins(const std::weak_ptr<vantor::net::NetQueue>& queue,
                             std::vector<ServicesSkin>& skins, const std::string& baseUrl,
                             const std::string& accessToken, const std::string& profileId);
    static bool requestCapes(const std::weak_ptr<vantor::net::NetQueue>& queue,
                             std::vector<ServicesCape>& capes, const std::string& baseUrl,
                             const std::string& accessToken, const std::string& profileId);
    static bool requestTexture(const std::weak_ptr<vantor::net::NetQueue>& queue,
                               std::vector<std::uint8_t>& bytes, const std::string& url);

    static constexpr const char* kSkinsFileName = "launcher_skins.json";

private:
    bool load();

    DelayedModelSave<model::tarvelund_java::Skins> saving_;
    std::shared_ptr<vantor::net::NetQueue> netQueue_;
    TaskRunner& tasks_;
    std::string accountApiBaseUrl_;
    std::shared_ptr<CapesCache> capesCache_;
    std::shared_ptr<SkinCache> activeSkinCache_;
};

// Whether a profile without a chosen skin wears the slim default.
bool defaultSkinIsSlim(const std::string& profileId);

// The account API's profile and cape ids: hexadecimal digits, or a UUID in its
// 8-4-4-4-12 form. Anything else is refused before it goes into an address.
bool isAccountId(const std::string& id);

}  // namespace controller
