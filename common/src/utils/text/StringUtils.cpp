/*
 * Builds new strings from views and leaves the input untouched. trim strips what isBlank accepts,
 * while splitArguments breaks at the plain space alone, so a tab stays inside its piece.
 */
#include "common/src/utils/text/StringUtils.h"

#include <random>

namespace utils {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) {
        ++begin;
    }
    std::size_t end = text.size();
    // Stopping at begin makes all-blank text an empty string.
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    bool inQuotes = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            current += c;
        } else if (c == ' ' && !inQuotes) {
            pieces.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is emptied before reuse.
            current.clear();
        } else {
            current += c;
        }
    }
    // The last piece has no space after it; empty text therefore gives one empty piece.
    pieces.push_back(std::move(current));
    return pieces;
}

std::string randomHexString(std::size_t byteCount) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(byteCount * 2);
    for (std::size_t i = 0; i < byteCount; ++i) {
        std::random_device device;
        std::mt19937 generator(device());
        std::uniform_int_distribution<int> byte(0, 255);
        const int value = byte(generator);
        // High half first: 167 gives 10 and 7, written as a7.
        result += digits[value >> 4];
        result += digits[value & 0xF];
    }
    return result;
}

}  // namespace utils
