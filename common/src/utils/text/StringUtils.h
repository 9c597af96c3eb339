#pragma once
// Small text helpers shared across the system. Stateless: any thread may call
// them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// Copy without leading and trailing blanks (space, \t, \n, \v, \f, \r).
std::string trim(std::string_view text);

// Whether the first bytes of the text equal the prefix byte for byte.
bool startsWith(std::string_view text, std::string_view prefix);

// Splits at blanks outside double quotes. Quotes stay in the pieces; every
// blank ends a piece, so two blanks in a row give an empty piece.
std::vector<std::string> splitArguments(std::string_view text);

// Two lower-case hexadecimal digits per random byte.
std::string randomHexString(std::size_t byteCount = 16);

}  // namespace utils
