#pragma once
// Turning an argument vector into one command-line text. Pure functions; any
// thread.

#include <string>
#include <vector>

namespace bootstrap {

// The arguments as a log line shows them: non-empty ones, each wrapped in
// double quotes when it holds a blank, separated by one blank. Only for
// reading: Linux starts programs with the vector itself.
std::string joinCommandLine(const std::vector<std::string>& arguments);

// One argument quoted so that the Windows argument splitter
// (CommandLineToArgvW) gives it back unchanged: wrapped in double quotes
// when empty or holding a blank, tab or quote; a quote is escaped with a
// backslash, and backslashes before a quote or the closing quote doubled.
std::string quoteWindowsArgument(const std::string& argument);

// Every argument quoted as above, separated by one blank.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace bootstrap
