#pragma once
// The core's own command-line options (workDir, lockDir, config, help) and
// the process's command line. Stateless; the launcher's thread.

#include <string>
#include <vector>

namespace launcher_entry {

// The process's arguments without the program name, UTF-8; empty when there
// is no command line.
std::vector<std::string> getCommandLineArguments();

// Writes the texts whose options are present (the last occurrence wins);
// options it does not know are ignored. False when help was asked for, after
// the help text went to the standard output. Throws the option library's
// exception for an option that lacks its value.
bool parseLauncherOptions(const std::vector<std::string>& arguments, std::string& workDir,
                          std::string& lockDir, std::string& config);

}  // namespace launcher_entry
