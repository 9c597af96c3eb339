#include "common/src/utils/text/CaseInsensitive.h"

#include <algorithm>

namespace utils {
namespace {

// The C locale's mappings, done by hand: the C runtime's functions are
// undefined for negative char values and depend on the process locale.
char foldUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char foldLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoreCase(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (foldUpper(left[i]) != foldUpper(right[i])) {
            return false;
        }
    }
    return true;
}

bool lessIgnoreCase(std::string_view left, std::string_view right) {
    const std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto a = static_cast<signed char>(foldLower(left[i]));
        const auto b = static_cast<signed char>(foldLower(right[i]));
        if (a != b) {
            return a < b;
        }
    }
    return left.size() < right.size();
}

std::string toLower(std::string text) {
    for (char& c : text) {
        c = foldLower(c);
    }
    return text;
}

}  // namespace utils
