#pragma once
// What each platform's process file supplies to the shared factory. Any thread.

#include <memory>
#include <string>
#include <vector>

#include "launcher/core/game/process/Process.h"

// The platform's process for already canonical paths; nothing is started.
std::shared_ptr<Process> makePlatformProcess(vantor::filesystem::path workingDirectory,
                                             vantor::filesystem::path executable,
                                             std::vector<std::string> arguments);

// Starts a program detached, without pipes; on failure `error` holds the
// system's message.
bool startDetached(const vantor::filesystem::path& workingDirectory,
                   const vantor::filesystem::path& executable, std::string& error);
