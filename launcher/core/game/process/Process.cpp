#include "launcher/core/game/process/Process.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/process/CanonicalForm.h"
#include "launcher/core/game/process/PlatformProcess.h"

std::shared_ptr<Process> Process::create(const std::string& workingDirectory,
                                         const std::string& executable,
                                         std::vector<std::string> arguments) {
    LOG_INFO(thread) << "Creating process " << executable;
    return makePlatformProcess(process_paths::canonicalForm(workingDirectory),
                               process_paths::canonicalForm(executable), std::move(arguments));
}

bool Process::startStandalone(const std::string& workingDirectory, const std::string& executable) {
    LOG_INFO(thread) << "Starting standalone process " << executable;
    std::string error;
    if (!startDetached(workingDirectory, executable, error)) {
        LOG_ERROR(thread) << "Failed starting standalone process "
                          << process_paths::fileName(executable) << ". Error: " << error;
        return false;
    }
    return true;
}
