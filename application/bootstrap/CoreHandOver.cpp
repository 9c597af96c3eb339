/*
 * Starts the real launcher in one of two ways. The first loads the core library into this process,
 * hands it the logger, build details and paths, and stays in it until the launcher ends. The
 * second builds a command line for the Java runtime and starts that as a separate process. Both
 * take their folders from the same bootstrap context.
 */
#include "application/bootstrap/CoreHandOver.h"

#include "application/bootstrap/BootstrapBuildInfo.h"
#include "application/bootstrap/BootstrapCredits.h"
#include "application/bootstrap/LibraryLoader.h"
#include "application/bootstrap/ProgressWindow.h"
#include "common/src/utils/launchplatform/PlatformNames.h"
#include "common/src/utils/launchplatform/ProcessStart.h"
#include "common/src/utils/launchplatform/ProxySettings.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/platform/SystemQueries.h"

namespace bootstrap {

using vantor::filesystem::path;

path coreLibraryPath(const path& componentFolder) {
    return componentFolder / std::string(coreLibraryFileName());
}

// Returns true once the core has run, whatever exit code it gave; false means that it was not
// started. The paths are made absolute before the library is loaded, so a failure there costs
// nothing.
bool StartLibrary(vantor::filesystem::base_filesystem& fs, const BootstrapContext& context,
                  int argc, char** argv) {
    std::error_code ec;
    const path workFolder = fs.absolute(context.workFolder, ec);
    if (ec) {
        LOG_ERROR(startup) << "Could not determine absolute path for GameDataDirectory!";
        return false;
    }
    const path java =
        fs.absolute(context.javaRuntimeFolder / std::string(javaExecutableRelativePath()), ec);
    if (ec) {
        LOG_ERROR(startup) << "Could not determine absolute path for the JRE executable!";
        return false;
    }
    const path componentFolder = fs.absolute(context.launcherComponentFolder, ec);
    if (ec) {
        LOG_ERROR(startup) << "Could not determine absolute path for the core launcher component!";
        return false;
    }
    const path library = coreLibraryPath(componentFolder);
    LOG_INFO(startup) << "Starting " << library << " with " << java;

    LibraryLoader loader(library, requestedLauncherType());
    // The progress window is still open on this path, because it is closed only after a successful
    // load. The loader's detailed error goes to the log alone, while the message box shows the
    // short state name.
    if (loader.state() != LoaderState::Loaded) {
        const std::string message = "Couldn't load launcher core from " + library.native() + ": " +
                                    loaderStateName(loader.state());
        LOG_BREADCRUMB(Error, startup) << message;
        if (!loader.loadError().empty()) {
            LOG_PLAIN(Info) << "Loading failed: " << loader.loadError();
        }
        platform::showMessageBox(message, context.messages.caption);
        return false;
    }
    LOG_INFO(startup) << "Running launcher!";
    // The core receives a pointer to this local handle. It stays valid for the whole run because
    // runLauncher returns before this function does.
    logging::LogHandle handle{logging::currentLogSystem()};
    if (logging::isLoggerInstalled()) {
        loader.setLogger(&handle);
    }
    const BootstrapBuildInfo& build = bootstrapBuildInfo();
    loader.setBootstrapVersionInfo(build.version, build.commit, build.buildTime);
    // The window must go before runLauncher, which blocks until the launcher ends; otherwise it
    // would stay on screen beside the launcher.
    if (ProgressWindow* window = currentProgressWindow()) {
        window->close();
    }
    loader.setBootstrapLicenseInfo(creditsJson());
    loader.setUpdateManifestUrl(build.updateManifestUrl);
    // An absent lock folder is passed as an empty string, and the program's own arguments go
    // through unchanged.
    const std::int32_t code = loader.runLauncher(
        workFolder.native(), java.native(),
        context.lockFolder ? context.lockFolder->native() : std::string(), argc, argv);
    LOG_INFO(startup) << "Launcher ended with " << code;
    return true;
}

std::vector<std::string> javaLauncherArguments(const BootstrapContext& context) {
    // Java takes everything after the main class as arguments of the program, so the class path
    // has to come before the class and the launcher's own switches after it.
    std::vector<std::string> arguments{
        "-cp", (context.launcherComponentFolder / context.javaLauncherFile).native(),
        context.javaLauncherMainClass};
    // This is a substring test, so a product name such as "Windows 10 Pro" matches too.
    if (context.os.productName.find("Windows 10") != std::string::npos) {
        arguments.push_back("--winTen");
    }
    const ProxySettings& proxy = processProxySettings();
    // Host and port are passed only as a pair; a host without a port adds neither switch.
    if (!proxy.socksHost.empty() && !proxy.socksPort.empty()) {
        arguments.insert(arguments.end(),
                         {"--proxyHost", proxy.socksHost, "--proxyPort", proxy.socksPort});
    }
    for (std::string& forwarded : forwardedArguments(context)) {
        arguments.push_back(std::move(forwarded));
    }
    return arguments;
}

bool startJar(const BootstrapContext& context) {
    return startProcess(context.javaRuntimeFolder / std::string(javaExecutableRelativePath()),
                        javaLauncherArguments(context), context.workFolder, true);
}

}  // namespace bootstrap
