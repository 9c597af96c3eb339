/*
 * Takes a start of the program from its first set-up step to its exit code. With the child switch
 * given, control goes straight to the core library; otherwise a user start takes the
 * single-instance lock, makes the window and the network queue, and enters the main flow. That
 * flow checks the folders, serves an uninstall, and then either updates the bootstrap itself and
 * ends, or brings the launcher component and then the Java runtime up to date and starts the core.
 * A failed update or core start in the main flow is shown in a message box where it happens and
 * travels up as false or exit code 1.
 */
#include "application/bootstrap/BootstrapMain.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>

#include "application/bootstrap/BootstrapBuildInfo.h"
#include "application/bootstrap/BootstrapCredits.h"
#include "application/bootstrap/CoreHandOver.h"
#include "application/bootstrap/InstalledRelease.h"
#include "application/bootstrap/LibraryLoader.h"
#include "application/bootstrap/ProgressWindowFactory.h"
#include "application/bootstrap/SelfUpdate.h"
#include "application/bootstrap/UpdateConfiguration.h"
#include "application/bootstrap/UpdateWorkFolder.h"
#include "application/bootstrap/VashelUpdate.h"
#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/launchplatform/NamedMutexGuard.h"
#include "common/src/utils/launchplatform/PlatformNames.h"
#include "common/src/utils/launchplatform/ReopenSignal.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/file/FileLog.h"
#include "common/src/utils/platform/RuntimeFolder.h"
#include "common/src/utils/platform/SystemQueries.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "common/src/utils/tables/SharedConstants.h"
#include "common/src/vashel/Manifests.h"

namespace bootstrap {

using vantor::filesystem::path;

namespace {

// Tested with hasSwitch, so it must match letter for letter; "--LauncherUI" would lead to a user
// start.
constexpr const char* kChildSwitch = "--launcherui";

void keepFoldersOutOfReports(const BootstrapContext& context) {
    sentry::Sentry& reports = sentry::processClient();
    for (const path* folder :
         {&context.applicationFolder, &context.workFolder, &context.launcherComponentFolder,
          &context.javaRuntimeFolder, &context.temporaryFolder}) {
        const path parent = folder->parent_path();
        // Both spellings are listed because they differ where the native separator is a backslash:
        // C:/Users/ann and C:\Users\ann.
        reports.addToBlacklist(parent.posix_string());
        reports.addToBlacklist(parent.native());
    }
}

// The results are thrown away on purpose: a record is described by its first type query, and
// asking here gets that done on the main thread before the network queue exists.
void registerManifestTypes() {
    static_cast<void>(reflection::typeInfo<vashel::ComponentManifest>());
    static_cast<void>(reflection::typeInfo<vashel::ManifestEntry>());
}

vantor::net::NetQueueSettings queueSettings() {
    vantor::net::NetQueueSettings settings;
    settings.caBundlePath = caBundleOverride();
    settings.dumpFailedRequests = false;
    settings.skipRevocationChecksOnSchannel = true;
    return settings;
}

// Returns the core's own exit code, or -1 when the library's path cannot be made absolute or the
// library does not load. Only those two failures open the log file here, so a child that reaches
// the core leaves it alone up to that point.
int runChild(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context,
             const path& logFile) {
    std::error_code ec;
    const path library = fs.absolute(coreLibraryPath(context.launcherComponentFolder), ec);
    if (ec) {
        logging::setupFileLog(fs, logFile, false);
        LOG_ERROR(startup) << "Couldn't determine absolute path for "
                           << coreLibraryPath(context.launcherComponentFolder);
        return -1;
    }
    LibraryLoader loader(library, requestedLauncherType());
    if (loader.state() != LoaderState::Loaded) {
        const std::string reason = loader.loadError();
        logging::setupFileLog(fs, logFile, false);
        LOG_ERROR(startup) << "Couldn't open " << library.native()
                           << " on child subprocess: " << reason;
        return -1;
    }
    // The notices and the manifest address have to be handed over before runLauncher, because its
    // return value is already the process's exit code.
    loader.setBootstrapLicenseInfo(creditsJson());
    loader.setUpdateManifestUrl(bootstrapBuildInfo().updateManifestUrl);
    return loader.runLauncher("", "", "", 0, nullptr);
}

// Both instances append: the first empties the file before, so that a second
// start's lines land after the running instance's instead of emptying or
// overwriting its log.
void openUserLog(vantor::filesystem::base_filesystem& fs, const path& logFile, bool firstInstance) {
    if (firstInstance) {
        std::error_code ignored;
        fs.create_directories(logFile.parent_path(), ignored);
        // Mode "wb" cuts an existing file to nothing and creates a missing one, so opening and
        // closing is all the emptying takes. If it fails, the new lines simply follow the old
        // ones.
        vantor::filesystem::file_handle emptied = fs.open_file(logFile, "wb", ignored);
        if (emptied != nullptr) {
            fs.close_file(emptied, ignored);
        }
    }
    logging::setupFileLog(fs, logFile, true);
}

// The nesting fixes the order of the ending: the queue is destroyed first, while the window and
// the lock still stand, then the lock guard, and the window last. The value 1 set at the top is
// replaced by runBootstrap's result; the early exits return 1 themselves.
int runUserStart(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context,
                 std::vector<std::string>& arguments, const ProcessFacts& facts,
                 const path& logFile) {
    int exitCode = 1;
    std::unique_ptr<ProgressWindow> window;
    {
        NamedMutexGuard lock(kSingleInstanceLockName);
        openUserLog(fs, logFile, lock.owned());
        // Tested before the window is made, so a second start shows none of its own. It asks the
        // running instance to reopen and ends with 1 whether or not the signal got through.
        if (!lock.owned()) {
            std::uint32_t error = 0;
            const ReopenSignal signal =
                signalReopen(platform::reopenChannelName(requestedLauncherType()), error,
                             [] { LOG_INFO(startup) << "Triggering reopen event..."; });
            if (signal == ReopenSignal::Signalled) {
                LOG_INFO(startup) << "Success!";
            } else if (signal == ReopenSignal::Failed) {
                LOG_BREADCRUMB(Error, startup) << "Failed! " << error;
            }
            return 1;
        }
        window = makeProgressWindow();
        // bootstrapMain has made this call already and dropped the result; here the result
        // decides. The log is open and the context's texts are at hand, so the user can be told
        // before a queue is made.
        if (!vantor::net::initNetworking()) {
            platform::showMessageBox(context.messages.networkFailure, context.messages.caption);
            return 1;
        }
        registerManifestTypes();
        {
            vantor::net::NetQueue queue(queueSettings());
            exitCode = runBootstrap(queue, fs, *window, arguments, facts);
        }
    }
    // The lock guard has ended by now, so another start may take the lock while this window
    // closes.
    window.reset();
    return exitCode;
}

// Compares whole components, not text, so /home/ann2 does not count as inside /home/ann. With
// inner /home/ann/.game and outer /home/ann the first two components agree and the result is true;
// swapped, 2 components are fewer than 3 and it is false. Equal paths give true. Both paths should
// be absolute and normalized, since ".." is compared like any other name.
bool isSameOrInside(const path& inner, const path& outer) {
    if (inner.root() != outer.root() || inner.components().size() < outer.components().size()) {
        return false;
    }
    // Reads as many components from inner as outer has; the size test above keeps it from running
    // past inner's end.
    return std::equal(outer.components().begin(), outer.components().end(),
                      inner.components().begin());
}

}  // namespace

// The argument list is taken by value and lives until this function returns. Both contexts, the
// one made here and the one in runBootstrap, keep a reference to it and so depend on that.
int bootstrapMain(std::vector<std::string> arguments, const ProcessFacts& facts,
                  vantor::filesystem::base_filesystem& fs) {
    const BootstrapBuildInfo& build = bootstrapBuildInfo();
    // The HTTP library (and the TLS library below it) is started before the
    // error-report client is made: exit tears down in reverse order, so the
    // client's queue is then joined while TLS still stands, and a report sent
    // just before exit cannot run into a TLS library already cleaned up.
    // A failure is reported where the network is first needed.
    vantor::net::initNetworking();
    sentry::processClient().setRelease("launcher-bootstrap@" + build.version);
    LOG_INFO(startup) << "Running launcher bootstrap (version " << build.version << ")";
    registerCreditsTypes();
    // A C or C++ program starts in the "C" locale; this call takes over the user's. It comes
    // before the context is built, so it is in force when the folders are derived.
    std::setlocale(LC_ALL, "");
    const bool childMode = hasSwitch(arguments, kChildSwitch);
    // Needed this early because the log file's place and the folders kept out of reports come from
    // it. runBootstrap builds another from the same list, which does not grow by that, as the
    // version pair is replaced.
    const BootstrapContext context(arguments, facts, fs);
    keepFoldersOutOfReports(context);
    // Child processes get a file of their own, so they neither empty nor mix into the log of the
    // user start that began them.
    const path logFile =
        context.workFolder / (childMode ? std::string("launcher_subprocess_log.txt")
                                        : std::string(tables::kLogFileName));
    if (childMode) {
        return runChild(fs, context, logFile);
    }
    return runUserStart(fs, context, arguments, facts, logFile);
}

// The folder checks come first because uninstalling, updating and starting all work in those
// folders. When both messages are set, only the one about the start folder is shown.
int runBootstrap(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                 ProgressWindow& window, std::vector<std::string>& arguments,
                 const ProcessFacts& facts) {
    const BootstrapContext context(arguments, facts, fs);
    logEnvironment(context);
    if (!context.messages.startFolder.empty()) {
        LOG_ERROR(startup) << "Invalid start directory!";
        platform::showMessageBox(context.messages.startFolder, context.messages.caption);
        return 1;
    }
    if (!context.messages.applicationFolder.empty()) {
        LOG_ERROR(startup) << "Could not access application directory.";
        platform::showMessageBox(context.messages.applicationFolder, context.messages.caption);
        return 1;
    }
    // Matched exactly, unlike "--repair" below, which also accepts "--Repair" or a longer argument
    // beginning with it. Returning here means that an uninstall neither reads the update
    // configuration nor starts the core.
    if (hasSwitch(arguments, "--clean")) {
        return uninstallProductLibrary(fs, context);
    }
    removeSelfUpdateLeftovers(fs, context);
    for (const std::string& option : unknownOptions(arguments)) {
        LOG_WARNING(startup) << "Unknown option ignored: " << option;
    }
    // Matched as every option is: the context has made the updates forced,
    // so the components are brought back to their releases before the start.
    if (std::any_of(arguments.begin(), arguments.end(),
                    [](const std::string& a) { return optionMatches(a, "--repair"); })) {
        LOG_INFO(startup) << "Triggering repair flow";
    }
    return updateAndStart(queue, fs, context, window);
}

// One configuration supplies the decisions for the bootstrap, the launcher component and the
// runtime. The bootstrap comes first: once its update has succeeded, this process ends with 0
// without touching the components or the core, and if it fails the start is given up instead of
// going on with the present bootstrap.
int updateAndStart(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                   const BootstrapContext& context, ProgressWindow& window) {
    const LauncherConfiguration configuration(queue, context, fs);
    if (configuration.bootstrap().update && configuration.bootstrap().chosen) {
        LOG_INFO(update) << "Updating bootstrap...";
        if (UpdateBootstrap(queue, fs, *configuration.bootstrap().chosen, window, context)) {
            return 0;
        }
        platform::showMessageBox(context.messages.nativeLauncherUpdateFailed,
                                 context.messages.caption);
        return 1;
    }
    if (!updateRuntimeComponents(queue, fs, context, window, configuration)) {
        LOG_ERROR(update) << "Updating common component failed!";
        return 1;
    }
    // These systems get the JAR instead of the core library. updateRuntimeComponents picks the
    // launcher component's failure message by the same test, so the two must change together.
    if (context.os.olderThanWindows7()) {
        if (!startJar(context)) {
            LOG_ERROR(startup) << "Start jar failed!";
            platform::showMessageBox(context.messages.launcherStartFailed,
                                     context.messages.caption);
            return 1;
        }
        return 0;
    }
    if (!StartLibrary(fs, context, 0, nullptr)) {
        LOG_ERROR(startup) << "Start library failed!";
        platform::showMessageBox(context.messages.launcherStartFailed, context.messages.caption);
        return 1;
    }
    return 0;
}

namespace {

// One component of the start: its decision, its name in the progress window,
// its folder and the message shown when its update fails.
struct ComponentStep {
    // A reference, not a copy: the decision must outlive the step.
    const UpdateDecision& decision;
    std::string displayName;
    path folder;
    std::string failedMessage;
};

// Updates the component when its decision says so, or repairs it when its
// files differ from the release it was last brought to.
bool bringComponent(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                    const BootstrapContext& context, ProgressWindow& window,
                    const ComponentStep& step, const char* outdatedLine, const path& staging) {
    // A decision to update counts only together with a chosen release. Without one the component
    // is treated as not due and goes through the check below, unless updates are switched off, in
    // which case its files are not checked at all.
    bool update = step.decision.update && step.decision.chosen;
    // A folder installed before its release was recorded is brought to the
    // release its version names once, which records it; a failure then
    // leaves it as it was, as before.
    bool recordOnly = false;
    if (update) {
        LOG_INFO(update) << outdatedLine;
    } else if (context.updateMode != UpdateMode::None) {
        const InstalledCheck check =
            checkInstalledComponent(fs, step.folder, sha1CacheFileFor(step.folder, staging));
        if (check == InstalledCheck::Differs) {
            // Loading a damaged core crashes without a word; it is repaired
            // from its release, or not started at all.
            if (!step.decision.chosen) {
                LOG_BREADCRUMB(Error, update) << step.displayName << " in " << step.folder
                                              << " is damaged and its release cannot be had now";
                platform::showMessageBox(context.messages.launcherStartFailed,
                                         context.messages.caption);
                return false;
            }
            LOG_WARNING(update) << step.displayName << " in " << step.folder
                                << " is damaged; repairing it from release "
                                << step.decision.chosen->versionName;
            // From here a repair runs as an ordinary update: recordOnly stays false, so a failure
            // shows the step's message and stops the start.
            update = true;
        } else if (check == InstalledCheck::Unknown && step.decision.chosen) {
            LOG_INFO(update) << step.displayName << " in " << step.folder
                             << " has no release record; checking it against release "
                             << step.decision.chosen->versionName;
            update = true;
            recordOnly = true;
        }
    }
    if (!update) {
        return true;
    }
    UpdateFailure failure = UpdateFailure::None;
    // Dereferencing the chosen release relies on a rule kept above: each path that leaves update
    // true has tested that there is one.
    if (!UpdateVashelComponent(queue, fs, *step.decision.chosen, step.displayName, step.folder,
                               staging, window, &failure)) {
        if (recordOnly) {
            LOG_WARNING(update) << step.displayName << " could not be checked against its "
                                << "release; it is started as it is";
            return true;
        }
        // A copy, since the step is const. When room ran out, the text becomes "<failed message>:
        // <space message>".
        std::string message = step.failedMessage;
        if (failure == UpdateFailure::SpaceShort) {
            message += ": " + context.messages.spaceShort;
        }
        platform::showMessageBox(message, context.messages.caption);
        return false;
    }
    return true;
}

}  // namespace

bool updateRuntimeComponents(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                             const BootstrapContext& context, ProgressWindow& window,
                             const LauncherConfiguration& configuration) {
    const ComponentStep launcher{configuration.launcherComponent(), "Tarvelund Quellmar launcher",
                                 context.launcherComponentFolder,
                                 context.os.olderThanWindows7()
                                     ? context.messages.gameLauncherUpdateFailed
                                     : context.messages.nativeLauncherUpdateFailed};
    const ComponentStep runtime{configuration.runtime(), "Java runtime", context.javaRuntimeFolder,
                                context.messages.runtimeUpdateFailed};
    // Made once here instead of in bringComponent, so that both components share one folder and it
    // stays in being until the second is done.
    const UpdateWorkFolder work(fs, context);
    if (work.folder().empty()) {
        LOG_BREADCRUMB(Error, update)
            << "No private temporary folder for the update: " << work.problem();
        // The same test bringComponent begins with; a decision without a chosen release does not
        // count as due.
        const bool launcherDue = launcher.decision.update && launcher.decision.chosen;
        const bool runtimeDue = runtime.decision.update && runtime.decision.chosen;
        if (!launcherDue && !runtimeDue) {
            // Nothing is due; the installed files start unchecked rather
            // than not at all.
            return true;
        }
        // When both are due, only the launcher component's message is shown.
        platform::showMessageBox(launcherDue ? launcher.failedMessage : runtime.failedMessage,
                                 context.messages.caption);
        return false;
    }
    const path staging = work.folder() / "VashelStaging";
    // The && makes the order matter: if the launcher component fails, the runtime is not looked at
    // and the user sees one message box, not two.
    return bringComponent(queue, fs, context, window, launcher, "Game launcher outdated!",
                          staging) &&
           bringComponent(queue, fs, context, window, runtime, "Runtime outdated!", staging);
}

// Judges the absolute, normalized form, so that /home/ann/x/.. is seen as /home/ann. The reason is
// filled in only when the answer is false.
bool mayRemoveProductLibrary(vantor::filesystem::base_filesystem& fs, const path& folder,
                             const BootstrapContext& context, std::string& reason) {
    std::error_code ec;
    const path target = fs.absolute(folder, ec).lexically_normal();
    // A path with no components is a bare root such as "/". A path that cannot be made absolute is
    // refused with the same text.
    if (ec || target.components().empty()) {
        reason = "it is a root folder";
        return false;
    }
    std::vector<path> protectedFolders{context.workFolder, context.applicationFolder};
    // Both variables are consulted on every system; one that is unset or empty adds no folder.
    for (const char* variable : {"HOME", "USERPROFILE"}) {
        if (const char* home = std::getenv(variable); home != nullptr && home[0] != '\0') {
            protectedFolders.push_back(path::from_native(home));
        }
    }
    for (const path& kept : protectedFolders) {
        std::error_code ignored;
        const path absolute = fs.absolute(kept, ignored).lexically_normal();
        // The direction matters: the question is whether the kept folder lies in the target, not
        // the reverse. With the work folder /home/ann/.game, the target /home/ann is refused,
        // while /home/ann/.game/library passes this test.
        if (!ignored && isSameOrInside(absolute, target)) {
            reason = "it holds " + absolute.native();
            return false;
        }
    }
    std::error_code statusError;
    // Looks at the entry itself without following it, so a link to a directory is refused just as
    // a plain file is.
    if (fs.symlink_status(target, statusError).type != vantor::filesystem::file_type::directory) {
        reason = "it is not a directory";
        return false;
    }
    return true;
}

// Returns 0 whatever could be removed; trouble with the product library goes to the log and the
// error reports. If the settings cannot be read, that library is left alone and the fixed names
// below are still removed.
int uninstallProductLibrary(vantor::filesystem::base_filesystem& fs,
                            const BootstrapContext& context) {
    LOG_PLAIN(Info) << "Uninstalling tarvelund quellmar launcher";
    Json::Value settings;
    if (readSettings(fs, context, settings)) {
        path library;
        // isObject has to come first, because JsonCpp does not allow lookup by name on an array or
        // a number. A missing key yields a null value, which is no string, so the path stays empty
        // and is reported below.
        if (settings.isObject() && settings["productLibraryDir"].isString()) {
            library = path::from_native(settings["productLibraryDir"].asString());
        }
        std::string reason;
        if (library.empty()) {
            LOG_BREADCRUMB(Error, product)
                << "Failed to remove product library, product library path was empty";
            REPORT_EVENT(Error) << "Failed to remove product library";
        } else if (!mayRemoveProductLibrary(fs, library, context, reason)) {
            LOG_BREADCRUMB(Error, product) << "Failed to remove product library, refusing "
                                           << library.native() << ": " << reason;
            REPORT_EVENT(Error) << "Failed to remove product library";
        } else {
            std::error_code ec;
            if (!fs.remove_all(library, ec)) {
                LOG_BREADCRUMB(Error, product) << "Failed to remove product library, error "
                                               << ec.category().name() << ":" << ec.value();
                REPORT_EVENT(Error) << "Failed to remove product library";
            }
        }
    }
    // These names are relative and so are resolved against the current folder, which the context's
    // constructor has set to the application folder. Calling this without a context built first
    // would delete from wherever the process was started.
    for (const std::string& name :
         {std::string("tmp"), std::string("game"), std::string("runtime"), std::string("tools"),
          std::string("nativelog.txt"), std::string("launcherLog.txt"),
          std::string(coreLibraryFileName())}) {
        // A fresh error code for each name, never looked at: an entry that is missing or cannot be
        // removed does not keep the rest from being tried.
        std::error_code ignored;
        fs.remove_all(path(name), ignored);
    }
    return 0;
}

}  // namespace bootstrap
