#pragma once
// The one object through which the browser shell reaches the launcher core.
// Every process builds one: the browser process's is active and owns the
// core's services; a child process's is inactive (its method table and net
// queue only); the table-only one exists just to build its table. Every
// interface call arrives through methodTable(), gated by the launcher type
// read at construction.
//
// Threads: construction, destruction and the hook setters on the thread that
// runs the launcher (the browser's main thread). Synchronous operations run on
// the calling thread; asynchronous ones return at once and run on tasks of
// tasks(). Ownership: shared between the entry, the shell and the bridge; the
// controller owns every service it creates; the net queue is shared with the
// services that need it; the filesystem is not owned and outlives it.
//
// Teardown (shutdown(), also run by the destructor) ends every thread the
// controller started before it returns, in this order: new tasks are refused
// and running ones asked to stop; the update checks in flight are aborted;
// the product manager aborts its fetches, pauses an installation where it is
// and joins its worker; the tasks in flight (pending page calls among them)
// are waited for, with a logged bound; the Xbox identity is released, which
// ends XAL and its worker once nothing else holds them; the event thread
// stops, so no timer handler runs once any member is gone. The members are
// destroyed, last first, with the controller; the net queue's worker ends
// with its last share.

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/controller/ConfigurationStore.h"
#include "launcher/core/controller/GameVersionManager.h"
#include "launcher/core/controller/JavaGameController.h"
#include "launcher/core/controller/JavaRuntimeLocation.h"
#include "launcher/core/controller/LegacyAccountSettings.h"
#include "launcher/core/controller/MethodResult.h"
#include "launcher/core/controller/MethodTable.h"
#include "launcher/core/controller/PreferencesManager.h"
#include "launcher/core/controller/ProductManager.h"
#include "launcher/core/controller/SettingsManager.h"
#include "launcher/core/controller/SkinManager.h"
#include "launcher/core/controller/TaskRunner.h"
#include "launcher/core/controller/xboxlive/UserIdentity.h"
#include "launcher/core/model/AccountResponse.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/product/InFlightRequests.h"
#include "launcher/core/utils/KeyValueStore.h"
#include "launcher/core/utils/eventthread/EventThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace client {
class XalWebView;
}

namespace controller {

// What the product manager is given to choose releases with.
struct ProductReleaseSelection {
    std::uint64_t bucket = 0;
    vashel::SelectionStrategy strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
};

// Where the services the controller creates find their peers. The defaults are
// the product's; tests point them at local services.
struct ControllerServiceSettings {
    vantor::net::NetQueueSettings netQueue;
    GameVersionManagerSettings gameVersions;
    SkinManagerSettings skins;
    PreferencesManagerSettings profiles;
    LegacyAccountSettings accounts;
    SettingsManagerSettings quellmarSettings;
    // Where the Xbox sign-in and the services API are.
    UserIdentitySettings identity;
    // Where the second game's product manifests are.
    tarvelund_quellmar::ProductSources products;
    // Quiet time after the pages' last state change before it is written.
    std::chrono::steady_clock::duration interfaceStateSaveDelay = std::chrono::seconds(5);
};

class LauncherController {
public:
    using GameLaunchHook = JavaGameController::LaunchGameCallback;
    using ExtractFileHook = std::function<std::optional<std::string>(
        const std::string& archivePath, const vantor::filesystem::path& destination)>;
    using ShowLogHook = std::function<void(std::uint32_t instanceId)>;
    using CloseMainWindowHook = std::function<void()>;
    using DeleteAllCookiesHook = std::function<void()>;
    using XalWebViewFactoryHook =
        std::function<std::shared_ptr<client::XalWebView>(const std::string& startUrl)>;

    // Table only: no net queue, no thread, no file.
    explicit LauncherController(vantor::filesystem::base_filesystem* filesystem);
    LauncherController(vantor::filesystem::base_filesystem* filesystem,
                       const vantor::filesystem::path& workDirectory,
                       const std::optional<JavaRuntimeLocation>& javaRuntime,
                       const std::optional<vantor::filesystem::path>& lockDirectory,
                       std::optional<std::string> configuration, bool active,
                       ControllerServiceSettings services = {});
    ~LauncherController();
    LauncherController(const LauncherController&) = delete;
    LauncherController& operator=(const LauncherController&) = delete;

    const MethodTable& methodTable() const { return methodTable_; }
    // Every method any launcher type offers, so that a call of one this
    // launcher lacks is answered as such.
    static const std::vector<std::string_view>& allMethodNames();
    static bool isKnownMethod(std::string_view name);

    bool isActive() const { return active_; }
    std::int32_t launcherType() const { return launcherType_; }

    // Hooks the browser shell installs after construction, each replacing the
    // one before. The game launch hook goes to the Java game controller, and is
    // dropped when there is none.
    void setGameLaunchHook(GameLaunchHook hook);
    void setExtractFileHook(ExtractFileHook hook);
    void setShowLogHook(ShowLogHook hook);
    void setCloseMainWindowHook(CloseMainWindowHook hook);
    void setXalWebViewFactoryHook(XalWebViewFactoryHook hook);
    void setDeleteAllCookiesHook(DeleteAllCookiesHook hook);
    // Launcher types 1 and 2: starts the silent sign-in; others: nothing.
    void startInitialXalSignIn();
    // Called once the shell is up: hands the second game's start-up to its
    // product side (types 1 and 2).
    void onUiInitialized();

    // What the services and the shell read of the controller.
    vantor::filesystem::base_filesystem& filesystem() const { return *filesystem_; }
    const vantor::filesystem::path& workDirectory() const { return workDirectory_; }
    const std::optional<JavaRuntimeLocation>& javaRuntime() const { return javaRuntime_; }
    const std::optional<vantor::filesystem::path>& lockDirectory() const { return lockDirectory_; }
    const std::optional<std::string>& configuration() const { return configuration_; }
    const std::shared_ptr<vantor::net::NetQueue>& netQueue() const { return netQueue_; }
    EventThread& eventThread() { return eventThread_; }
    TaskRunner& tasks() { return tasks_; }
    ConfigurationStore& configurationStore() { return configurationStore_; }
    GameVersionManager* gameVersionManager() { return gameVersionManager_.get(); }
    JavaGameController* javaGameController() { return javaGameController_.get(); }
    SkinManager* skinManager() { return skinManager_.get(); }
    PreferencesManager* preferencesManager() { return preferencesManager_.get(); }
    SettingsManager* settingsManager() { return settingsManager_.get(); }
    // The Xbox identity, once the first sign-in made it.
    const std::shared_ptr<UserIdentity>& userIdentity() const { return userIdentity_; }
    const std::optional<ProductReleaseSelection>& productReleaseSelection() const {
        return productReleaseSelection_;
    }
    // The second game's products (types 1 and 2).
    tarvelund_quellmar::ProductManager* productManager() { return productManager_.get(); }

    // How long teardown waits for tasks in flight before it says so.
    void setTeardownBound(std::chrono::milliseconds bound) { teardownBound_ = bound; }

    // Ends the controller's work as the header says; the controller answers
    // no more asynchronous calls afterwards. The controller's thread; only
    // the first call does anything.
    void shutdown() noexcept;

    // Interface operations, one per method of the table.
    std::future<MethodResult<BoolResult>> checkForUpdates();
    MethodResult<void> openDirectory(const PathParams& params);
    MethodResult<void> openFile(const PathParams& params);
    MethodResult<void> extractFile(const CopyFileParams& params);
    MethodResult<void> clearInstance(const NumericIdParams& params);
    MethodResult<void> showLog(const NumericIdParams& params);
    MethodResult<void> closeMainWindow();
    MethodResult<void> dumpState();
    MethodResult<OptionalStringResult> getStore(const KeyParams& params);
    MethodResult<void> setStore(const KeyValueParams& params);
    MethodResult<void> clearStore(const KeyParams& params);

    std::future<MethodResult<tarvelund_java::AuthResult>> login(const LoginParams& params);
    std::future<MethodResult<void>> reconnect();
    std::future<MethodResult<BoolResult>> setSelectedUser(const SelectedUserParams& params);
    MethodResult<BoolResult> setSelectedUserProfile(const UserProfileParams& params);
    MethodResult<BoolResult> logout();
    std::future<MethodResult<model::tarvelund_java::IPSecurityStateUI>> getSecurityQuestions(
        const SecurityQuestionsParams& params);
    std::future<MethodResult<void>> validateSecurityQuestions(const SecurityAnswersParams& params);
    MethodResult<UpdateConfigurationParams> createConfiguration(const ConfigurationParams& params);
    MethodResult<UpdateConfigurationParams> duplicateConfiguration(const IdParams& params);
    MethodResult<IdParams> deleteConfiguration(const IdParams& params);
    MethodResult<IdParams> updateConfiguration(const UpdateConfigurationParams& params);
    std::future<MethodResult<void>> downloadConfiguration(
        const DownloadConfigurationParams& params);
    MethodResult<void> updateSettings(const SettingsParams& params);
    std::future<MethodResult<model::tarvelund_java::GameVersionInfo>> requestFullVersionInfo(
        const VersionIdParams& params);
    std::future<MethodResult<tarvelund_java::Capes>> getCapes(const ProfileParams& params);
    MethodResult<model::tarvelund_java::Skin> saveSkin(const SkinOnlyParams& params);
    MethodResult<void> deleteSkin(const SkinIdParams& params);
    std::future<MethodResult<model::tarvelund_java::Skin>> getActiveSkin(
        const ProfileParams& params);
    std::future<MethodResult<void>> activateSkin(const SkinParams& params);
    MethodResult<BoolResult> isQuellmarLauncherInstalled();
    std::future<MethodResult<BoolResult>> runQuellmarLauncher();

    std::future<MethodResult<XalUserResult>> getInitialXalUserData();
    std::future<MethodResult<XalUserResult>> xalSignIn();
    std::future<MethodResult<void>> xalSignOut();
    std::future<MethodResult<void>> launchProduct(const ProductParams& params);
    std::future<MethodResult<void>> installProduct(const ProductParams& params);
    std::future<MethodResult<void>> removeProduct(const RemoveProductParams& params);
    MethodResult<void> updateProductInfo(const ProductParams& params);
    std::future<MethodResult<void>> repairProduct(const ProductParams& params);
    MethodResult<void> pauseDownload(const DownloadEntryParams& params);
    std::future<MethodResult<void>> resumeDownload(const DownloadEntryParams& params);
    std::future<MethodResult<void>> cancelDownload(const DownloadEntryParams& params);
    MethodResult<void> setProductLibraryDir(const DirParams& params);
    MethodResult<void> setLocale(const ValueParams& params);
    MethodResult<void> setChannel(const ValueParams& params);

private:
    void registerMethods();
    void initConstants();
    void createJavaGroup(const ControllerServiceSettings& services);
    void createQuellmarGroup(const ControllerServiceSettings& services);
    // Makes the identity on first use, then signs in on a task (silently
    // only, for the initial sign-in).
    std::future<MethodResult<XalUserResult>> xalSignInAsync(bool silentOnly);

    // The second game's own launcher's executable, from the user's registry;
    // nothing when it was never installed or was removed.
    std::optional<vantor::filesystem::path> findQuellmarLauncher();
    // Whether the executable found is there.
    bool quellmarLauncherIsInstalled(const std::optional<vantor::filesystem::path>& executable);

    // Nothing when there is no product manager, no such product or the
    // product refused the request.
    std::optional<tarvelund_quellmar::ProductInstance::Completion> requestProductState(
        const std::string& productId, model::ProductState requested);
    // The product whose game instance owns the download entry.
    std::optional<std::string> lookupProductForDownload(const std::string& downloadEntryId);

    // Legacy accounts. Every account task runs under accountMutex_; a call of
    // an asynchronous account operation chains its task after the previous
    // call's, never waiting for it on the calling thread. No model store is
    // held across a web request.
    using AccountTaskSlot = std::optional<std::shared_future<void>>;
    template <typename T, typename Work>
    std::future<MethodResult<T>> startAccountTask(AccountTaskSlot& slot, Work work);
    enum class StoredUserSelection { Selected, UnknownUser, NotStoredLocally };
    void loadUsers();
    void loadLauncherProfilesData();
    bool reauthenticateSelectedUser(std::string& error);
    void storeAccountResponse(const AccountResponse& answer, bool keepLoggedIn);
    void removeSelectedUser();
    StoredUserSelection selectStoredUser(const std::string& userId);
    bool selectProfileOfSelectedUser(const std::string& profileId);

    // Security questions: tasks that take no account lock and hold the users
    // store only between their requests.
    MethodResult<model::tarvelund_java::IPSecurityStateUI> makeIPSecurityStateUI(
        const std::weak_ptr<vantor::net::NetQueue>& queue, const std::string& userId);
    MethodResult<void> sendSecurityAnswers(const std::weak_ptr<vantor::net::NetQueue>& queue,
                                           const std::vector<SecurityAnswer>& values);
    std::optional<bool> requestSecurityLocation(vantor::net::NetQueue& queue,
                                                const std::string& accessToken) const;
    std::optional<std::vector<std::pair<std::int32_t, std::int32_t>>> requestSecurityChallenges(
        vantor::net::NetQueue& queue, const std::string& accessToken) const;

    // Declaration order is construction order; destruction runs up the list
    // after shutdown.
    MethodTable methodTable_;
    vantor::filesystem::base_filesystem* filesystem_ = nullptr;
    std::shared_ptr<vantor::net::NetQueue> netQueue_;
    EventThread eventThread_;
    vantor::filesystem::path workDirectory_;
    std::optional<JavaRuntimeLocation> javaRuntime_;
    std::optional<vantor::filesystem::path> lockDirectory_;
    std::optional<std::string> configuration_;
    ExtractFileHook extractFileHook_;
    ShowLogHook showLogHook_;
    CloseMainWindowHook closeMainWindowHook_;
    DeleteAllCookiesHook deleteAllCookiesHook_;
    std::optional<KeyValueStore> interfaceState_;
    ConfigurationStore configurationStore_;
    std::unique_ptr<PreferencesManager> preferencesManager_;
    std::unique_ptr<GameVersionManager> gameVersionManager_;
    std::unique_ptr<JavaGameController> javaGameController_;
    std::unique_ptr<SkinManager> skinManager_;
    LegacyAccountSettings accountSettings_;
    std::mutex accountMutex_;
    // Guards the three slots, which the calling threads replace.
    std::mutex accountSlotsMutex_;
    AccountTaskSlot pendingLogin_;
    AccountTaskSlot pendingReconnect_;
    AccountTaskSlot pendingUserSelection_;
    std::future<void> startupUserCheck_;
    std::unique_ptr<SettingsManager> settingsManager_;
    std::optional<ProductReleaseSelection> productReleaseSelection_;
    std::unique_ptr<tarvelund_quellmar::ProductManager> productManager_;
    XalWebViewFactoryHook xalWebViewFactoryHook_;
    UserIdentitySettings identitySettings_;
    std::shared_ptr<UserIdentity> userIdentity_;
    std::optional<std::future<MethodResult<XalUserResult>>> initialSignIn_;
    bool active_ = false;
    std::int32_t launcherType_ = 0;
    std::chrono::milliseconds teardownBound_ = TaskRunner::defaultShutdownBound;
    // The update checks' requests, aborted at shutdown.
    product::InFlightRequests updateChecks_;
    bool shutDown_ = false;
    // Last, so that it goes first even when construction fails.
    TaskRunner tasks_{"controller_task"};
};

}  // namespace controller
