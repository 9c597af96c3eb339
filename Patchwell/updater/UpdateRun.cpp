/*
 * Carries the updater from its arguments to the relaunch. runUpdater checks the two names,
 * separates simulation options from those to forward, waits for the bootstrap, and turns the
 * result of runUpdate into a message and a restart, or the reinstall page. runUpdate goes through
 * backup, install and removal of the backup, with restore after a failed install, and gives each
 * step to attempt for the retries. One lastError variable travels through all of them: a step that
 * succeeds sets it to 0, one that fails leaves its last code.
 */
#include "Patchwell/updater/UpdateRun.h"

#include <ctime>
#include <map>
#include <sstream>

#include "common/src/utils/logging/Log.h"

namespace patchwell {

using vantor::filesystem::path;

namespace {

// The keys are compared as whole, case-sensitive arguments. The map is one static object, so an
// iterator from one call may be compared with end() from another.
const std::map<std::string, UpdateResult>& simulationOptions() {
    static const std::map<std::string, UpdateResult> options{
        {"--simulate_COMPLETE_SUCCESS", UpdateResult::COMPLETE_SUCCESS},
        {"--simulate_LEFTOVER_BACKUP", UpdateResult::LEFTOVER_BACKUP},
        {"--simulate_BACKUP_FAILED", UpdateResult::BACKUP_FAILED},
        {"--simulate_ROLLED_BACK", UpdateResult::ROLLED_BACK},
        {"--simulate_COMPLETE_FAILURE", UpdateResult::COMPLETE_FAILURE},
    };
    return options;
}

// Repeats one step up to `attempts` times; a simulated step succeeds at once
// when `simulatedSuccess`, otherwise fails every attempt without pausing.
template <typename Step>
bool attempt(SwapSteps& steps, Step step, int attempts, bool simulate, bool simulatedSuccess,
             std::uint32_t& lastError, logging::LogLevel retryLevel) {
    // Pauses fall between attempts only: 30 attempts pause 29 times, about 29 seconds with the
    // platform steps' one second, and 120 attempts about 119 seconds.
    for (int n = 1; n <= attempts; ++n) {
        if (n > 1) {
            if (retryLevel == logging::LogLevel::Warning) {
                LOG_WARNING(update) << lastError << ", going for attempt " << n << "...";
            } else {
                LOG_BREADCRUMB(Error, update) << lastError << ", going for attempt " << n << "...";
            }
            if (!simulate) {
                steps.pause();
            }
        }
        // A simulated run does not call the step at all, which is what keeps the files untouched.
        const bool done = simulate ? simulatedSuccess : step();
        if (done) {
            lastError = 0;
            return true;
        }
        // Taken right after the step, because the steps remember only their latest operation. The
        // next round logs this value, and after the last round the caller reports it.
        lastError = simulate ? currentSystemError() : steps.lastError();
    }
    return false;
}

}  // namespace

// Only a space counts, not a tab: new game comes back in quotes, while newgame is returned
// unchanged.
std::string quoteIfSpaced(const std::string& text) {
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

std::string formatLocalTime() {
    const std::time_t now = std::time(nullptr);
    // The updater has one thread, so the shared result of localtime is safe.
    const std::tm* local = std::localtime(&now);
    // Zeroed so that the result is an empty text when localtime gives null. A formatted time with
    // a four-digit year takes 19 characters, well within the 64.
    char text[64] = {};
    if (local != nullptr) {
        std::strftime(text, sizeof text, "%d-%m-%Y %H:%M:%S", local);
    }
    return text;
}

UpdateResult runUpdate(SwapSteps& steps, const path& newFile, const path& currentFile,
                       const path& backupFile, std::uint32_t& lastError, bool simulate,
                       UpdateResult expected) {
    // Decides which simulated steps succeed so that the run ends in `expected`. For ROLLED_BACK
    // the backup succeeds, as BACKUP_FAILED is not wanted, the install fails, as neither success
    // outcome is wanted, and the restore succeeds. For LEFTOVER_BACKUP backup and install succeed
    // and only the removal fails.
    const auto wants = [&](std::initializer_list<UpdateResult> outcomes) {
        for (UpdateResult outcome : outcomes) {
            if (outcome == expected) {
                return true;
            }
        }
        return false;
    };

    LOG_INFO(update) << "Backing up previous version of the launcher...";
    // Without a backup there would be nothing to restore, so the run ends here, before the install
    // has touched the current file.
    if (!attempt(
            steps, [&] { return steps.backup(currentFile, backupFile); }, kMoveAttempts, simulate,
            !wants({UpdateResult::BACKUP_FAILED}), lastError, logging::LogLevel::Warning)) {
        LOG_BREADCRUMB(Error, update) << "Could not back up file: " << currentFile.native()
                                      << " by moving to " << backupFile.native() << ".";
        return UpdateResult::BACKUP_FAILED;
    }
    LOG_INFO(update) << "Previous version has been backed up as " << backupFile.native() << ".";

    LOG_INFO(update) << "Installing new version of the launcher...";
    if (!attempt(
            steps, [&] { return steps.install(newFile, currentFile); }, kMoveAttempts, simulate,
            wants({UpdateResult::COMPLETE_SUCCESS, UpdateResult::LEFTOVER_BACKUP}), lastError,
            logging::LogLevel::Error)) {
        LOG_BREADCRUMB(Error, update)
            << "Failed to install update: " << newFile.native() << ". Going to attempt a rollback.";
        LOG_INFO(update) << "Restoring the old version of the launcher...";
        // On Windows no program stands under the current name at this point, so a failed restore
        // leaves nothing to start. This step gets 120 attempts, against 30 for the others.
        if (!attempt(
                steps, [&] { return steps.restore(backupFile, currentFile); }, kRestoreAttempts,
                simulate, wants({UpdateResult::ROLLED_BACK}), lastError,
                logging::LogLevel::Error)) {
            LOG_BREADCRUMB(Error, update)
                << "Could not restore file by moving: " << backupFile.native() << " to "
                << currentFile.native() << "!!! This is a fatal error.";
            return UpdateResult::COMPLETE_FAILURE;
        }
        LOG_INFO(update) << "Restored " << backupFile.native() << " to " << currentFile.native()
                         << " successfully.";
        lastError = 0;
        return UpdateResult::ROLLED_BACK;
    }
    LOG_INFO(update) << "Moved " << newFile.native() << " to " << currentFile.native()
                     << " successfully.";

    LOG_INFO(update) << "Removing backup file " << backupFile.native();
    // The new version is already in place, so a backup that cannot be removed does not undo the
    // update: the outcome is LEFTOVER_BACKUP, which the caller treats as a success.
    if (!attempt(
            steps, [&] { return steps.removeBackup(backupFile); }, kMoveAttempts, simulate,
            wants({UpdateResult::COMPLETE_SUCCESS}), lastError, logging::LogLevel::Error)) {
        LOG_WARNING(update) << "Couldn't remove previous version backup: " << backupFile.native()
                            << " with error code " << lastError
                            << ". This is probably OK, but we are not happy about it...";
        return UpdateResult::LEFTOVER_BACKUP;
    }
    LOG_INFO(update) << "Removed backup " << backupFile.native() << " successfully.";
    return UpdateResult::COMPLETE_SUCCESS;
}

// Works on the text alone and does not look at the disk. The colon is refused along with the
// separators because on Windows C:launcher names a file on a drive without any slash.
std::string currentFileProblem(const std::string& currentFile, const std::string& newFile) {
    // The bootstrap starts the updater in its own folder with its own file
    // name and that name with ".tmp": anything else would let the updater
    // replace, and then start, a file outside the program's folder.
    if (currentFile.empty() || currentFile == "." || currentFile == ".." ||
        currentFile.find_first_of("/\\:") != std::string::npos) {
        return "it is not a file name in the program's folder";
    }
    // Compared exactly, including case: for launcher.exe only launcher.exe.tmp passes, while
    // launcher.tmp is refused.
    if (newFile != currentFile + ".tmp") {
        return "the new file is not " + currentFile + ".tmp beside it";
    }
    return {};
}

// With fewer than two arguments, at() throws inside the try block, so the user gets the general
// message and the exit code is 1. The names are checked before the wait and before any step, so a
// refusal leaves the files as they were.
int runUpdater(const std::vector<std::string>& arguments, SwapSteps& steps,
               UpdaterActions& actions) {
    try {
        if (const std::string refused = currentFileProblem(arguments.at(0), arguments.at(1));
            !refused.empty()) {
            LOG_BREADCRUMB(Error, update) << "Refusing to update " << arguments.at(0) << " with "
                                          << arguments.at(1) << ": " << refused;
            actions.showMessage("The updater was asked to replace " + arguments.at(0) +
                                ", which is not the launcher program beside it: " + refused +
                                ". Nothing was changed.");
            return 1;
        }
        const path currentFile = path::from_native(arguments.at(0));
        const path newFile = path::from_native(arguments.at(1));
        // Since the current file is a plain name, the backup lies in the same folder: launcher
        // gets launcher.backup. Backup and restore thus stay within one folder and need no copy
        // across file systems.
        const path backupFile = path::from_native(arguments.at(0) + ".backup");
        bool simulate = false;
        UpdateResult expected = UpdateResult::COMPLETE_SUCCESS;
        std::vector<std::string> forwarded;
        // The first two arguments are the file names. Simulation options are taken out, so a
        // relaunched bootstrap does not receive them; if several are given, the last one decides.
        for (std::size_t i = 2; i < arguments.size(); ++i) {
            const auto option = simulationOptions().find(arguments[i]);
            if (option != simulationOptions().end()) {
                simulate = true;
                expected = option->second;
            } else {
                forwarded.push_back(arguments[i]);
            }
        }
        LOG_INFO(update) << formatLocalTime() << " - going to update " << currentFile.native()
                         << " using " << newFile.native();
        // The answer only chooses the log line; the swap is tried either way, with its own retries
        // and pauses.
        if (actions.waitForBootstrap()) {
            LOG_INFO(update) << "Launcher is definitely closed.";
        } else {
            LOG_INFO(update) << "Launcher isn't closed. :(";
        }
        if (simulate) {
            LOG_INFO(update) << "Simulating update run...";
        }
        std::uint32_t lastError = 0;
        const UpdateResult result =
            runUpdate(steps, newFile, currentFile, backupFile, lastError, simulate, expected);
        if (simulate) {
            if (result == expected) {
                LOG_INFO(update) << "Simulation successful, result matched the expected result.";
            } else {
                LOG_INFO(update) << "Simulation failed, result did not match the expected result.";
            }
        }
        // Stays empty for the two successful outcomes, and an empty text means that no message box
        // is shown below.
        std::ostringstream message;
        bool restart = true;
        switch (result) {
            case UpdateResult::COMPLETE_SUCCESS:
            case UpdateResult::LEFTOVER_BACKUP:
                LOG_INFO(update) << "Update succeeded!";
                break;
            case UpdateResult::BACKUP_FAILED:
                LOG_ERROR(update) << "Update failed!";
                message << "The updater encountered a problem while backing up the original file "
                        << currentFile.native() << " as " << backupFile.native() << "\n"
                        << "Error code: " << lastError << "\n"
                        << "The old version will start again.";
                break;
            case UpdateResult::ROLLED_BACK:
                LOG_ERROR(update) << "Update failed!";
                message << "The updater encountered a problem and rolled back to the previous "
                           "version.\n"
                        << "Error code: " << lastError << "\n"
                        << "The old version will start again.";
                break;
            case UpdateResult::COMPLETE_FAILURE:
                LOG_ERROR(update) << "Update failed completely and the launcher is unrecoverable!";
                // Where the previous program was kept, so it can be put back by hand.
                message << "The updater encountered a problem and was unable to roll back to the "
                           "previous version.\n"
                        << "Error code: " << lastError << "\n"
                        << "The previous version is kept as " << backupFile.native() << "\n\n"
                        << "Please reinstall the launcher from: " << actions.reinstallAddress
                        << "\n\n"
                        << "We'll just open it for you...";
                restart = false;
                break;
        }
        // The restarted bootstrap needs this lock for itself, so it must be free before relaunch.
        // Releasing it before the message also means it is not held for as long as the box stays
        // open.
        actions.releaseLock();
        if (!message.str().empty()) {
            actions.showMessage(message.str());
        }
        if (!restart) {
            if (simulate) {
                LOG_INFO(update) << "Would exit with error, if this wasn't a simulation...";
            }
            actions.openAddress(actions.reinstallAddress);
            return 1;
        }
        // The old version is about to start again. Without this option it could find the same
        // update and start the updater once more, in a loop of failing updates.
        if (result == UpdateResult::BACKUP_FAILED || result == UpdateResult::ROLLED_BACK) {
            forwarded.push_back("--skipUpdate");
        }
        if (simulate) {
            LOG_INFO(update) << "Would run launcher, if this wasn't a simulation...";
            LOG_INFO(update) << "currentFile would be: " << currentFile.native();
            if (!forwarded.empty()) {
                LOG_INFO(update) << "Args would be:";
                for (const std::string& argument : forwarded) {
                    LOG_INFO(update) << argument;
                }
            }
            return 0;
        }
        // Exit code 0 means that the program was started again, not that it was updated: a failed
        // backup and a rollback end here too.
        actions.relaunch(currentFile, forwarded);
        return 0;
    } catch (const std::exception&) {
        actions.showMessage("Unexpected error has occured, please restart the game.");
        return 1;
    }
}

}  // namespace patchwell
