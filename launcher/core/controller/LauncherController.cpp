/*
 * Builds the launcher core's services, keeps or forwards the shell's hooks and takes the work down
 * again. Construction fills the method table in either constructor; only an active controller goes
 * on to the shared constants, the event thread and the service groups its launcher type calls for.
 * A failure on that path and the destructor both lead to shutdown(), which cancels work before it
 * waits for it and stops the event thread last.
 */
#include "launcher/core/controller/LauncherController.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <exception>
#include <utility>

namespace controller {

namespace {

// A 2G heap in 32M regions gives G1 64 regions to work with. G1NewSizePercent is an experimental
// option, so the JVM rejects the line unless UnlockExperimentalVMOptions stays in it.
constexpr const char* jvmArguments64 =
    "-Xmx2G -XX:+UnlockExperimentalVMOptions -XX:+UseG1GC -XX:G1NewSizePercent=20 "
    "-XX:G1ReservePercent=20 -XX:MaxGCPauseMillis=50 -XX:G1HeapRegionSize=32M";
// The smaller heap comes with smaller regions, so that G1 still has 50 of them (800M / 16M); 32M
// regions would leave 25.
constexpr const char* jvmArguments32 =
    "-Xmx800M -XX:+UnlockExperimentalVMOptions -XX:+UseG1GC -XX:G1NewSizePercent=20 "
    "-XX:G1ReservePercent=20 -XX:MaxGCPauseMillis=50 -XX:G1HeapRegionSize=16M";

// Default for extractFileHook_. The returned text is the error message, so an extraction asked for
// before the shell installs its hook is answered with a reason instead of an exception from an
// empty std::function.
std::optional<std::string> noExtractionMethod(const std::string&, const vantor::filesystem::path&) {
    return std::string("No extraction method set");
}

}  // namespace

// active_ keeps its default of false and netQueue_ stays null, so nothing reached through this
// object may count on a queue or a service.
LauncherController::LauncherController(vantor::filesystem::base_filesystem* filesystem)
    : filesystem_(filesystem),
      extractFileHook_(noExtractionMethod),
      showLogHook_([](std::uint32_t) {}),
      closeMainWindowHook_([] {}),
      launcherType_(getLauncherType()) {
    registerMethods();
}

// The initializers move services.identity and configuration into members. The body therefore reads
// configuration_, and takes from services only the parts that are still whole.
LauncherController::LauncherController(vantor::filesystem::base_filesystem* filesystem,
                                       const vantor::filesystem::path& workDirectory,
                                       const std::optional<JavaRuntimeLocation>& javaRuntime,
                                       const std::optional<vantor::filesystem::path>& lockDirectory,
                                       std::optional<std::string> configuration, bool active,
                                       ControllerServiceSettings services)
    : filesystem_(filesystem),
      netQueue_(vantor::net::NetQueue::create(services.netQueue)),
      workDirectory_(workDirectory),
      javaRuntime_(javaRuntime),
      lockDirectory_(lockDirectory),
      configuration_(std::move(configuration)),
      extractFileHook_(noExtractionMethod),
      showLogHook_([](std::uint32_t) {}),
      closeMainWindowHook_([] {}),
      identitySettings_(std::move(services.identity)),
      active_(active),
      launcherType_(getLauncherType()) {
    LOG_INFO(startup) << "Constructing launcher controller with workDir: " << workDirectory_
                      << ", isActive: " << (active_ ? 1 : 0);
    // Comes before the active_ check because an inactive controller needs its table too.
    registerMethods();
    if (!active_) {
        return;
    }
    try {
        initConstants();
        eventThread_.start();
        interfaceState_.emplace(*filesystem_, eventThread_.context(),
                                workDirectory_ / "launcher_ui_state.json",
                                services.interfaceStateSaveDelay);
        // The two checks are independent: a type for which both hold gets both groups, and the
        // managers of a group that is not created stay null.
        if (servesJavaGame(launcherType_)) {
            createJavaGroup(services);
        }
        if (servesQuellmar(launcherType_)) {
            createQuellmarGroup(services);
        }
    } catch (...) {
        // The destructor does not run for a half-built object: stop the work
        // before the members built so far go.
        shutdown();
        throw;
    }
}

// The sign-in future is cleared once more because shutdown() may have run earlier, and
// startInitialXalSignIn() can fill the member after that.
LauncherController::~LauncherController() {
    shutdown();
    initialSignIn_.reset();
}

void LauncherController::shutdown() noexcept {
    if (shutDown_) {
        return;
    }
    // Set before the work begins, so that a later call, the destructor's included, does not repeat
    // the steps even when one of them threw.
    shutDown_ = true;
    try {
        if (active_) {
            LOG_INFO(shutdown) << "Stopping the launcher core";
        }
        tasks_.requestStop();
        // Aborting the requests ahead of tasks_.shutdown() keeps that wait from lasting as long as
        // a slow server takes to answer.
        updateChecks_.cancelAll();
        if (productManager_) {
            productManager_->stop();
        }
        if (active_) {
            LOG_INFO(shutdown) << "Waiting for " << tasks_.inFlight() << " controller tasks";
        }
        tasks_.shutdown(teardownBound_);
        // The tasks are done: nothing but this member and an open sign-in
        // window holds the identity now.
        initialSignIn_.reset();
        if (userIdentity_) {
            // A weak pointer does not keep the context alive itself. If it has not expired after
            // the reset, someone else still holds a share, and XAL ends only when that share goes.
            std::weak_ptr<io::XalContext> xal = userIdentity_->xalContext();
            userIdentity_.reset();
            if (!xal.expired()) {
                LOG_INFO(shutdown) << "XAL ends with the sign-in window that holds it";
            }
        }
        eventThread_.stop();
        if (active_) {
            LOG_INFO(shutdown) << "The launcher core's work has ended";
        }
    } catch (const std::exception& e) {
        LOG_ERROR(shutdown) << "Stopping the controller's work failed: " << e.what();
    }
}

// Publishes the process-wide defaults. Without a supplied Java runtime the default executable is
// an empty string.
void LauncherController::initConstants() {
    const std::string architecture = SystemUtils::getNativeArchitecture();
    ModelDataStore<model::Constants>::Accessor constants;
    model::Constants& value = constants.write();
    value.defaultGameDirectory = workDirectory_.nativeString();
    value.defaultJavaExecutable = javaRuntime_ ? javaRuntime_->path.nativeString() : std::string();
    // Any architecture name containing "64" selects the 2G set: "arm64" and "x86_64" do, while
    // "x86" gets the 800M set.
    value.defaultJVMArguments =
        architecture.find("64") != std::string::npos ? jvmArguments64 : jvmArguments32;
}

void LauncherController::createJavaGroup(const ControllerServiceSettings& services) {
    accountSettings_ = services.accounts;
    preferencesManager_ = std::make_unique<PreferencesManager>(*filesystem_, eventThread_,
                                                               workDirectory_, configurationStore_,
                                                               configuration_, services.profiles);
    skinManager_ = std::make_unique<SkinManager>(*filesystem_, eventThread_, workDirectory_,
                                                 netQueue_, tasks_, services.skins);
    loadUsers();
    // The version manager must exist before the game controller, which is built with a reference
    // to it. The members are declared in the same order, so the game controller is also destroyed
    // first.
    gameVersionManager_ = std::make_unique<GameVersionManager>(*filesystem_, workDirectory_,
                                                               *netQueue_, services.gameVersions);
    javaGameController_ = std::make_unique<JavaGameController>(*gameVersionManager_, *filesystem_,
                                                               workDirectory_, lockDirectory_);
}

// Picks how releases are chosen, then builds the product manager with that choice. The selection
// cannot change afterwards without a new manager, as it is passed in at construction.
void LauncherController::createQuellmarGroup(const ControllerServiceSettings& services) {
    settingsManager_ = std::make_unique<SettingsManager>(*filesystem_, eventThread_, workDirectory_,
                                                         services.quellmarSettings);
    ProductReleaseSelection selection;
    {
        // The inner scope releases the settings store before the product manager is built.
        // deviceId refers into the store, so its value is copied out here.
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
        const auto& deviceId = settings.read().deviceId;
        // With device id 42 the selection becomes bucket 42 under CONTROLLED_EXPERIMENT; without
        // an id it stays at bucket 0 and STABLE_VERSIONS.
        if (deviceId) {
            selection.bucket = *deviceId;
            selection.strategy = vashel::SelectionStrategy::CONTROLLED_EXPERIMENT;
        }
    }
    productReleaseSelection_ = selection;
    productManager_ = std::make_unique<tarvelund_quellmar::ProductManager>(
        filesystem_, workDirectory_, netQueue_, selection.bucket, selection.strategy,
        tarvelund_quellmar::ProductManager::builtInProducts(), services.products);
}

// An empty hook is forwarded as it is; the fallbacks of the next three setters do not apply here.
void LauncherController::setGameLaunchHook(GameLaunchHook hook) {
    if (javaGameController_) {
        javaGameController_->setLaunchGameCallback(std::move(hook));
    }
}

// An empty hook brings back the default, so extractFileHook_ can be called without a check. The
// next two setters keep the same rule with hooks that do nothing.
void LauncherController::setExtractFileHook(ExtractFileHook hook) {
    extractFileHook_ = hook ? std::move(hook) : ExtractFileHook(noExtractionMethod);
}

void LauncherController::setShowLogHook(ShowLogHook hook) {
    showLogHook_ = hook ? std::move(hook) : ShowLogHook([](std::uint32_t) {});
}

void LauncherController::setCloseMainWindowHook(CloseMainWindowHook hook) {
    closeMainWindowHook_ = hook ? std::move(hook) : CloseMainWindowHook([] {});
}

// Stored as given and empty until set, as is the cookie hook below, so code that calls either has
// to test it first.
void LauncherController::setXalWebViewFactoryHook(XalWebViewFactoryHook hook) {
    xalWebViewFactoryHook_ = std::move(hook);
}

void LauncherController::setDeleteAllCookiesHook(DeleteAllCookiesHook hook) {
    deleteAllCookiesHook_ = std::move(hook);
}

void LauncherController::startInitialXalSignIn() {
    if (!servesQuellmar(launcherType_)) {
        return;
    }
    // The future is kept in the member so that the result can be collected later; true limits the
    // attempt to a silent sign-in.
    initialSignIn_ = xalSignInAsync(true);
}

void LauncherController::onUiInitialized() {
    if (!servesQuellmar(launcherType_)) {
        return;
    }
    // The product manager refreshes its products on its own from the start:
    // all the second game needs now is that the pages see them.
    LOG_INFO(product) << "Second game's pages are up";
}

}  // namespace controller
