/*
 * Connects runUpdater with the real lock, log file, message box, browser and process start. The
 * lock object lives in updaterMain for the whole run, and the actions work on it by reference.
 */
#include "Patchwell/updater/UpdaterProgram.h"

#include <thread>

#include "Patchwell/updater/UpdateRun.h"
#include "common/src/utils/launchplatform/NamedMutexGuard.h"
#include "common/src/utils/launchplatform/OpenAddress.h"
#include "common/src/utils/launchplatform/ProcessStart.h"
#include "common/src/utils/logging/file/FileLog.h"
#include "common/src/utils/platform/SystemQueries.h"

namespace patchwell {

using vantor::filesystem::path;

namespace {

constexpr const char* kMessageTitle = "Vantor native lancher updater";

// The folder is the one appDataFolder builds from the bootstrap's dataFolderName. The name is
// written out here a second time, so the two must change together.
path updateLogFile() {
    const path data = platform::localAppDataPath();
    if (data.empty() || data == path::from_native(".")) {
        return path::from_native(".") / "updateLog.txt";
    }
    return data / ".tarvelund_quellmar" / "updateLog.txt";
}

}  // namespace

int updaterMain(const std::vector<std::string>& arguments, vantor::filesystem::base_filesystem& fs,
                const std::string& reinstallAddress, std::chrono::milliseconds retryPause) {
    // Returns before the log file is set up, so this case leaves no message or log entry.
    if (arguments.size() < 2) {
        return -1;
    }
    // The lock the bootstrap holds while it runs: taking it means it ended.
    bootstrap::NamedMutexGuard lock(bootstrap::kSingleInstanceLockName);
    logging::setupFileLog(fs, updateLogFile(), false);
    // Up to five tries with a pause after each failed one, about five seconds at a pause of one
    // second; waitForBootstrap then tries once more.
    for (int i = 0; i < 5 && !lock.tryAcquire(); ++i) {
        std::this_thread::sleep_for(retryPause);
    }
    std::unique_ptr<SwapSteps> steps = platformSwapSteps(fs);
    UpdaterActions actions;
    actions.reinstallAddress = reinstallAddress;
    // Capturing by reference holds because runUpdater returns before lock is destroyed.
    actions.waitForBootstrap = [&lock] { return lock.tryAcquire(); };
    actions.releaseLock = [&lock] { lock.release(); };
    actions.showMessage = [](const std::string& text) {
        platform::showMessageBox(text, kMessageTitle);
    };
    actions.openAddress = [](const std::string& address) { bootstrap::openAddress(address); };
    actions.relaunch = [](const path& program, const std::vector<std::string>& forwarded) {
        bootstrap::startProcess(program, forwarded, path(), false);
    };
    return runUpdater(arguments, *steps, actions);
}

}  // namespace patchwell
