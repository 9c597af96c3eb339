#pragma once
// Command-line text for Windows programs, which split their command line
// themselves by the rules quoteArgument follows. Pure functions; any thread.

#include <string>
#include <vector>

namespace process_command_line {

// Quotes one argument so that a Windows program reads it back unchanged.
std::string quoteArgument(const std::string& argument);

// The quoted program path, then one blank and the quoted argument for each one.
std::string build(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace process_command_line
