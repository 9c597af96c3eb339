/*
 * Starts the launcher core inside its host process, runs its UI and takes everything down again.
 * The setters store what the host supplies and have to come before runLauncher, which reads it.
 * runLauncherSteps then registers the models, sets up networking, creates the UI, settles the
 * directories and hands a new controller to the UI; endRun reverses this after the run or a failed
 * UI initialization. The UI, the reopen listener and the once-only flags live in one CoreState
 * shared by these functions.
 */
#include "launcher/application/entry/LauncherMain.h"

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/buildinfo/BuildInfo.h"
#include "common/src/utils/buildinfo/Credits.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/logging/file/FileLog.h"
#include "common/src/utils/platform/SystemQueries.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "launcher/application/entry/CoreOptions.h"
#include "launcher/application/entry/ServiceOverrides.h"
#include "launcher/application/entry/StartupModels.h"
#include "launcher/application/reopen/ReopenWait.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/ui/UIFactory.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

namespace launcher_entry {

namespace {

// One instance serves the whole process. The two flags are plain bools, so initModels and
// initLauncherController must not run on two threads at once.
struct CoreState {
    // The process UI: owned here, read by the reopen listener through `view`.
    std::unique_ptr<ui::UI> ui;
    // Does not own the UI. It is atomic because the listener may load it while another thread
    // replaces the UI.
    std::atomic<ui::UI*> view{nullptr};
    reopen::ReopenWait reopen;
    bool modelsInitialised = false;
    bool controllerInitialised = false;
};

CoreState& core() {
    static CoreState state;
    return state;
}

vantor::filesystem::base_filesystem& filesystem() {
    return vantor::filesystem::default_filesystem();
}

// Constructing a std::string from a null pointer is undefined, so host strings that may be null
// pass through here and become empty.
std::string text(const char* value) {
    return value == nullptr ? std::string() : std::string(value);
}

// The new pointer is published before the old UI is destroyed, so a later load of the view never
// yields the dying one. A reader that loaded the old pointer earlier could still be using it,
// which is why endRun stops the listener first.
void replaceUI(std::unique_ptr<ui::UI> next) {
    CoreState& state = core();
    state.view.store(next.get());
    std::unique_ptr<ui::UI> previous = std::exchange(state.ui, std::move(next));
    previous.reset();
}

// Every type other than Quellmar, the unified one included, uses the game's product id.
const std::string& productIdFor(std::int32_t launcherType) {
    const buildinfo::BuildInfo& build = buildinfo::buildInfo();
    return launcherType == controller::launcherTypeQuellmar ? build.quellmarProductId
                                                            : build.gameProductId;
}

// The native and generic spellings of a path can differ in their separators, so both are added.
void blacklistFolder(const vantor::filesystem::path& folder) {
    sentry::processClient().addToBlacklist(folder.native());
    sentry::processClient().addToBlacklist(folder.generic_string());
}

// Reads the stored models, so setupSystemInfo has to run first. For the unified type neither extra
// is set.
void putStartupExtras(std::int32_t launcherType) {
    if (launcherType == controller::launcherTypeJava) {
        ModelChangeBatch<model::tarvelund_java::LauncherProfilesFile, model::SystemInfo> both;
        sentry::processClient().setExtra("system_info", both.read<model::SystemInfo>());
        sentry::processClient().setExtra("settings",
                                         both.read<model::tarvelund_java::LauncherProfilesFile>());
    } else if (launcherType == controller::launcherTypeQuellmar) {
        ModelChangeBatch<model::tarvelund_quellmar::LauncherSettings, model::SystemInfo> both;
        sentry::processClient().setExtra("system_info", both.read<model::SystemInfo>());
        sentry::processClient().setExtra("settings",
                                         both.read<model::tarvelund_quellmar::LauncherSettings>());
    }
}

// The bootstrap unloads the library once RunLauncher returns, so nothing the
// core started may run after this. In order: the reopen listener (nothing
// asks the UI for a window any more); the UI, whose shutdown disconnects the
// controller from the shell, ends the controller's work (tasks, pending page
// calls, products, XAL, event thread) and then the browser layer with its
// windows and threads; last the controller itself with the net queue, once
// the final share of it goes.
void endRun(const std::weak_ptr<controller::LauncherController>& watched) {
    core().reopen.stop();
    replaceUI(nullptr);
    // The share taken here lasts only to the end of the if statement. Were it to live longer, the
    // wait below would count it and never see the controller expire.
    if (std::shared_ptr<controller::LauncherController> left = watched.lock()) {
        // Something still holds a share: its work is ended here all the same.
        LOG_WARNING(shutdown) << "The launcher controller outlived the UI; stopping its work";
        left->shutdown();
    }
    // The wait is bounded: it polls every 10 ms for up to five seconds and is skipped at once when
    // the controller is already gone. The steady clock keeps the limit unaffected by changes to
    // the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watched.expired() && std::chrono::steady_clock::now() < deadline) {
        // A thread of its own may be releasing the last share just now.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!watched.expired()) {
        LOG_ERROR(shutdown) << "The launcher controller is still held after its work ended";
    } else {
        LOG_INFO(shutdown) << "Every thread of the launcher core has ended";
    }
}

// Returns 0 after a normal run, 1 when networking or the options stop the start, and otherwise the
// UI's own nonzero initialization code.
std::int32_t runLauncherSteps(const std::string& workDirArgument,
                              const std::string& javaRuntimeArgument,
                              const std::string& lockDirArgument) {
    const buildinfo::BuildInfo& build = buildinfo::buildInfo();
    // Comes first because later steps, beginning with the credits, use model stores. It does
    // nothing if setBootstrapVersionInfo has already registered the types.
    initModels();
    sentry::processClient().setRelease("launcher-core@" + build.version);
    LOG_INFO(startup) << "Running launcher core (version " << build.version << ")";

    if (!vantor::net::initNetworking()) {
        platform::showMessageBox(
            "Failed to initialize networking (no usable libcurl found), the program will exit.",
            "Fatal Error");
        LOG_PLAIN(Error) << "Failed to initialize network";
        return 1;
    }
    initLauncherController();
    addCredits(buildinfo::launcherLibrariesJson());
    {
        // The credits are copied after addCredits has run, and the block ends the accessor
        // straight after the write.
        ModelDataStore<Credits>::Accessor credits;
        credits.write() = Credits::instance();
    }
    LOG_INFO(startup) << "Initialization completed";

    std::string workDirText = workDirArgument;
    std::string lockDirText = lockDirArgument;
    std::string configText;
    // Created before the options are parsed, because the UI is what tells whether this is a
    // subprocess. The reference taken next is valid only until endRun destroys the UI.
    replaceUI(ui::createProcessUI(filesystem(), 0, nullptr));
    ui::UI& processUI = *core().ui;

    bool argumentsOk = false;
    try {
        // The host's arguments are the starting values and the command line overrides them: with
        // "/a" from the host and "-w /b" on the command line, the result is "/b". An exception
        // leaves argumentsOk false.
        argumentsOk =
            parseLauncherOptions(getCommandLineArguments(), workDirText, lockDirText, configText);
    } catch (const std::exception& e) {
        LOG_BREADCRUMB(Error, startup) << "Invalid launcher options: " << e.what();
    }
    const bool mainProcess = !processUI.isSubprocess();
    LOG_INFO(startup) << "Main process: " << (mainProcess ? "true" : "false");
    if (!argumentsOk) {
        LOG_PLAIN(Info) << "workDirStr: " << workDirText;
        LOG_PLAIN(Info) << "lockDirStr: " << lockDirText;
        LOG_PLAIN(Info) << "configStr: " << configText;
        LOG_EVENT(Error, startup) << "Arguments are not ok";
        return 1;
    }

    const vantor::filesystem::path appDirectory = platform::executableDirectory();
    vantor::filesystem::path workDirectory(workDirText);
    std::optional<vantor::filesystem::path> lockDirectory;
    if (!lockDirText.empty()) {
        lockDirectory = vantor::filesystem::path(lockDirText);
        LOG_INFO(startup) << "lockDir: " << *lockDirectory;
    }
    const std::int32_t launcherType = controller::getLauncherType();
    // With no directory given, a hidden folder named after the product is used: current directory
    // /home/x and product id "abc" give /home/x/.abc. If the current directory cannot be read, "."
    // takes its place; with an empty product id, the current directory itself is used.
    if (workDirectory.empty()) {
        std::error_code ec;
        workDirectory = filesystem().current_path(ec);
        if (ec || workDirectory.empty()) {
            workDirectory = vantor::filesystem::path(".");
        }
        const std::string& productId = productIdFor(launcherType);
        if (!productId.empty()) {
            workDirectory /= vantor::filesystem::path("." + productId);
        }
    }
    blacklistFolder(workDirectory.parent_path());
    LOG_INFO(startup) << "workDir: " << workDirectory;
    if (!appDirectory.parent_path().empty()) {
        blacklistFolder(appDirectory.parent_path());
    }
    LOG_INFO(startup) << "appDir: " << appDirectory;

    std::optional<std::string> configuration;
    if (!configText.empty()) {
        configuration = configText;
        std::cout << "Using config: " << configText << "\n" << std::flush;
        LOG_PLAIN(Info) << "configStr: " << configText;
    }

    // Subprocesses run through this same function, so creating the folder, listening for reopen
    // requests, gathering system information and opening the log file are left to the main
    // process.
    if (mainProcess) {
        std::error_code ec;
        const vantor::filesystem::file_status status = filesystem().status(workDirectory, ec);
        // A failure to create the folder is logged and reported, but startup goes on.
        if (status.type == vantor::filesystem::file_type::none ||
            status.type == vantor::filesystem::file_type::not_found) {
            std::error_code createError;
            if (!filesystem().create_directory(workDirectory, createError)) {
                LOG_BREADCRUMB(Error, startup) << "Failed to create workDir (" << workDirectory
                                               << "). Error: " << createError.message();
                REPORT_EVENT(Error) << "Failed to create work dir";
            }
        }
        // Started after replaceUI has published the UI, so an early request already finds it.
        core().reopen.start(launcherType, [] { handleReopenRequest(); });
        setupSystemInfo(workDirectory, appDirectory);
        putStartupExtras(launcherType);
        // A logger that is already in place, such as one handed over through setLogger, is kept.
        // The log file lies in the work directory, hence its place after the folder's creation.
        if (!logging::isLoggerInstalled()) {
            logging::setupFileLog(filesystem(), workDirectory / "launcher_log.txt", false);
        }
        LOG_INFO(startup) << "Launcher core version: " << build.version << " (" << build.commit
                          << ")";
    }

    auto launcherController = std::make_shared<controller::LauncherController>(
        &filesystem(), workDirectory, javaRuntimeFromArgument(javaRuntimeArgument), lockDirectory,
        configuration, mainProcess, serviceSettingsFromEnvironment());
    // Taken before the shared pointer is moved away. It lets endRun see whether the controller is
    // gone without keeping it alive.
    const std::weak_ptr<controller::LauncherController> watched = launcherController;
    // Moving the pointer leaves no share in this function. A copy kept here would hold the
    // controller through endRun, which would then wait its full five seconds.
    const std::int32_t initialized = processUI.initialize(std::move(launcherController));
    if (initialized != 0) {
        LOG_BREADCRUMB(Error, startup)
            << "Launcher UI initialization failed (exitCode " << initialized << ")";
        REPORT_EVENT(Error) << "Launcher UI initialization failed";
        // The UI holds the controller: both go now, while the model stores
        // its services use still exist, not with the process's statics.
        endRun(watched);
        return initialized;
    }
    processUI.run();
    endRun(watched);
    return 0;
}

}  // namespace

void onCoreLibraryLoaded() {
    sentry::processClient();
}

// The match is exact and case-sensitive. Null counts as the empty name and gives false, and on
// false the type stored earlier stays in force.
bool setLauncherType(const char* type) {
    const std::string name = text(type);
    if (name == "tarvelund") {
        controller::storeLauncherType(controller::launcherTypeJava);
    } else if (name == "quellmar") {
        controller::storeLauncherType(controller::launcherTypeQuellmar);
    } else if (name == "unified") {
        controller::storeLauncherType(controller::launcherTypeUnified);
    } else {
        return false;
    }
    return true;
}

void setLogger(const logging::LogHandle* handle) {
    logging::adoptLogHandle(handle);
}

void setUpdateManifestUrl(const char* url) {
    // Null is passed on as nullopt, which differs from an empty URL; text() would merge the two.
    controller::setUpdateManifestUrlOverride(url == nullptr ? std::nullopt
                                                            : std::optional<std::string>(url));
}

void setBootstrapVersionInfo(const char* name, const char* commit, const char* time) {
    // The host may call this before runLauncher, so the model types are registered here if need
    // be. Only the bootstrap part of the versions is replaced.
    initModels();
    ModelDataStore<model::Versions>::Accessor versions;
    versions.write().bootstrap = model::VersionInfo(text(name), text(commit), text(time));
}

void setBootstrapLicenseInfo(const char* creditsJson) {
    // runLauncherSteps copies the credits into their store once, so this call belongs before
    // runLauncher.
    addCredits(text(creditsJson));
}

std::int32_t runLauncher(const char* workDir, const char* javaRuntime, const char* lockDir) {
    return runLauncherSteps(text(workDir), text(javaRuntime), text(lockDir));
}

void initModels() {
    CoreState& state = core();
    if (state.modelsInitialised) {
        return;
    }
    // Set before the registration, so a nested call returns at once instead of registering again.
    state.modelsInitialised = true;
    model::registerModelTypes();
    LOG_INFO(startup) << "Initiated models";
}

void initLauncherController() {
    CoreState& state = core();
    if (state.controllerInitialised) {
        return;
    }
    // The controller built next gets only the filesystem and is destroyed at the end of its own
    // block; it is made for what its construction does, and the one that runs is created later in
    // runLauncherSteps.
    state.controllerInitialised = true;
    { controller::LauncherController tableOnly(&filesystem()); }
    LOG_INFO(startup) << "Initiated launcher controller";
}

// An empty argument means that the host named no runtime, which is passed on as nullopt and not as
// an empty path.
std::optional<controller::JavaRuntimeLocation> javaRuntimeFromArgument(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return controller::JavaRuntimeLocation{0, vantor::filesystem::path(text)};
}

void handleReopenRequest() {
    // Loaded once into a local, so the null test and the call use the same pointer. It is null
    // before the UI is created and again once endRun has begun to remove it.
    ui::UI* processUI = core().view.load();
    if (processUI == nullptr) {
        LOG_ERROR(startup) << "UI doesn't exist!";
        return;
    }
    processUI->showMainWindow();
}

}  // namespace launcher_entry
