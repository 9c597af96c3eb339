#pragma once
// What each platform's process file supplies to the shared factory. Any thread.

#include <memory>
#include <string>
#include <vector>

#include "launcher/core/game/process/Process.h"

// The platform's process for already canonical paths; nothing is started.
std::shared_ptr<Process> makePlatformProcess(std::string workingDirectory, std::string executable,
                                             std::vector<std::string> arguments);

// Starts a program detached, without pipes; on failure `error` holds the
// system's message.
bool startDetached(const std::string& workingDirectory, const std::string& executable,
                   std::string& error);
