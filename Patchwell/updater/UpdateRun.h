#pragma once
// The updater's run: swap the bootstrap's executable for the downloaded one
// with backup, install and restore, each retried; report the outcome; start
// the bootstrap again or send the user to the reinstall page. Simulation
// options walk through any outcome without touching a file. One thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Patchwell/updater/SwapSteps.h"

namespace patchwell {

enum class UpdateResult : std::int32_t {
    COMPLETE_SUCCESS = 0,
    LEFTOVER_BACKUP = 1,
    BACKUP_FAILED = 2,
    ROLLED_BACK = 3,
    COMPLETE_FAILURE = 4,
};

inline constexpr int kMoveAttempts = 30;
inline constexpr int kRestoreAttempts = 120;

UpdateResult runUpdate(SwapSteps& steps, const vantor::filesystem::path& newFile,
                       const vantor::filesystem::path& currentFile,
                       const vantor::filesystem::path& backupFile, std::uint32_t& lastError,
                       bool simulate, UpdateResult expected);

// What the run does to the world besides the files; the program gives the
// real ones, tests record them.
struct UpdaterActions {
    std::function<void(const vantor::filesystem::path& program,
                       const std::vector<std::string>& arguments)>
        relaunch;
    std::function<void(const std::string& text)> showMessage;
    std::function<void(const std::string& address)> openAddress;
    // Waits for the bootstrap to end: true once its lock could be taken.
    std::function<bool()> waitForBootstrap;
    // Lets go of the bootstrap's lock before the message and the restart.
    std::function<void()> releaseLock;
    std::string reinstallAddress;
};

// Why the updater refuses to replace `currentFile` with `newFile`, empty when
// it may: the current file must be a plain file name (the bootstrap beside
// the updater, in the folder it is started in) and the new file that name
// with ".tmp".
std::string currentFileProblem(const std::string& currentFile, const std::string& newFile);

// The program: arguments without the program name; the exit code. A refused
// current file (currentFileProblem) changes and starts nothing: exit code 1.
int runUpdater(const std::vector<std::string>& arguments, SwapSteps& steps,
               UpdaterActions& actions);

// The text wrapped in double quotes when it holds a blank.
std::string quoteIfSpaced(const std::string& text);

// The current local time as "%d-%m-%Y %H:%M:%S".
std::string formatLocalTime();

}  // namespace patchwell
