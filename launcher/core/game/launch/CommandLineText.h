#pragma once
// Unquoting of the Java argument texts of launch configurations. Pure functions; any thread.

#include <string>
#include <vector>

namespace launch {

// Removes the quoting of a -Dname=value argument's value.
std::string unescapeJvmArgument(const std::string& value);

// Unquotes the value of every piece that starts with "-D" and holds "=".
std::vector<std::string> unescapeJvmArguments(std::vector<std::string> pieces);

}  // namespace launch
