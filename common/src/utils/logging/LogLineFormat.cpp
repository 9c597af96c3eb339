#include "common/src/utils/logging/LogLineFormat.h"

#include <date/date.h>

#include <chrono>
#include <cstdint>

namespace logging {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "Debug";
        case LogLevel::Info:
            return "Info";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Error:
            return "Error";
    }
    return "INVALID";
}

std::string_view sourceFileName(std::string_view sourcePath) {
    std::string_view rest = sourcePath;
    if (rest.size() >= 2 && rest[1] == ':') {
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') {
        rest.remove_prefix(2);
    }
    std::string_view last;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        std::string_view piece = rest.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            last = piece;
        }
        start = end + 1;
    }
    return last.empty() ? sourcePath : last;
}

std::string currentLogTime() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    return date::format("%F %T", date::floor<Ticks>(std::chrono::system_clock::now()));
}

std::string formatLogHeader(LogLevel level, std::string_view sourcePath, int line) {
    std::string header = "[";
    header += logLevelName(level);
    header += ": ";
    header += currentLogTime();
    header += ": ";
    header += sourceFileName(sourcePath);
    header += "(";
    header += std::to_string(line);
    header += ")] ";
    return header;
}

}  // namespace logging
