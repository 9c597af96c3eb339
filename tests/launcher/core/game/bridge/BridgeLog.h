#pragma once
// Counts the captured log lines that hold a text.

#include <algorithm>
#include <string>

#include "tests/common/utils/logging/CapturedLines.h"

inline std::size_t linesWith(const CapturedLines& log, const std::string& text) {
    auto lines = log.lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const auto& line) { return line.find(text) != std::string::npos; }));
}
