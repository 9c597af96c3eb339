#pragma once
// Splitting and unquoting of the argument texts of versions and launch
// configurations. Pure functions; any thread.

#include <string>
#include <vector>

namespace launch {

// Splits at every blank outside double quotes; the quotes stay in the piece,
// two blanks give an empty piece and an empty text gives one empty piece.
std::vector<std::string> splitCommandLine(const std::string& text);

// Removes the quoting of a -Dname=value argument's value.
std::string unescapeJvmArgument(const std::string& value);

// Unquotes the value of every piece that starts with "-D" and holds "=".
std::vector<std::string> unescapeJvmArguments(std::vector<std::string> pieces);

}  // namespace launch
