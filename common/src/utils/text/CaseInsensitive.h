#pragma once
// Case-insensitive comparison of texts. Only the ASCII letters fold; every
// other byte, including those of multi-byte UTF-8 characters, compares as it
// is. Stateless: any thread may call these.

#include <string>
#include <string_view>

namespace utils {

// Equal length and, byte by byte, equal after folding to upper case.
bool equalsIgnoreCase(std::string_view left, std::string_view right);

// Lexicographic order of the bytes folded to lower case and taken as signed
// values, so "_" sorts before the letters and bytes 128..255 before ASCII.
bool lessIgnoreCase(std::string_view left, std::string_view right);

// Copy with the ASCII letters lower-cased.
std::string toLower(std::string text);

// Ordering for associative containers keyed without letter case.
struct LessIgnoreCase {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const {
        return lessIgnoreCase(left, right);
    }
};

}  // namespace utils
