/*
 * Holds the entry points for starting programs that do not depend on the platform. create brings
 * both paths into canonical form where it can and hands them to makePlatformProcess.
 * startStandalone goes straight to startDetached and turns its error text into a log line.
 */
#include "launcher/core/game/process/Process.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/process/PlatformProcess.h"

namespace {

// A path the filesystem cannot resolve stays as given, so that a failing start
// names the path the caller asked for.
vantor::filesystem::path canonicalOrGiven(vantor::filesystem::base_filesystem& filesystem,
                                          const vantor::filesystem::path& given) {
    std::error_code failure;
    auto canonical = filesystem.canonical(given, failure);
    // The || binds tighter than the ?:, so an error and an empty result both select the given
    // path.
    return failure || canonical.empty() ? given : canonical;
}

}  // namespace

std::shared_ptr<Process> Process::create(vantor::filesystem::base_filesystem& filesystem,
                                         const vantor::filesystem::path& workingDirectory,
                                         const vantor::filesystem::path& executable,
                                         std::vector<std::string> arguments) {
    LOG_INFO(thread) << "Creating process " << executable;
    return makePlatformProcess(canonicalOrGiven(filesystem, workingDirectory),
                               canonicalOrGiven(filesystem, executable), std::move(arguments));
}

// The paths go on as given, without the canonical step of create. The caller learns only whether
// it worked; the reason goes to the log.
bool Process::startStandalone(const vantor::filesystem::path& workingDirectory,
                              const vantor::filesystem::path& executable) {
    LOG_INFO(thread) << "Starting standalone process " << executable;
    std::string error;
    if (!startDetached(workingDirectory, executable, error)) {
        LOG_ERROR(thread) << "Failed starting standalone process " << executable.filename()
                          << ". Error: " << error;
        return false;
    }
    return true;
}
