#include "common/src/utils/logging/LogLineFormat.h"

#include <date/date.h>

#include <chrono>
#include <cstdint>
#include <string>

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

namespace {

// The value in decimal, at least `width` digits, zeros in front.
void appendPadded(std::string& out, std::int64_t value, int width) {
    if (value < 0) {
        out += '-';
        value = value == INT64_MIN ? INT64_MAX : -value;
    }
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 20);
    for (int i = count; i < width; ++i) {
        out += '0';
    }
    while (count > 0) {
        out += digits[--count];
    }
}

}  // namespace

void appendLogTime(std::string& out, std::chrono::system_clock::time_point time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto ticks = date::floor<Ticks>(time);
    const auto day = date::floor<date::days>(ticks);
    const date::year_month_day date{day};
    const date::hh_mm_ss<Ticks> clock{ticks - day};
    appendPadded(out, static_cast<int>(date.year()), 4);
    out += '-';
    appendPadded(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    appendPadded(out, static_cast<unsigned>(date.day()), 2);
    out += ' ';
    appendPadded(out, clock.hours().count(), 2);
    out += ':';
    appendPadded(out, clock.minutes().count(), 2);
    out += ':';
    appendPadded(out, clock.seconds().count(), 2);
    out += '.';
    appendPadded(out, clock.subseconds().count(), 7);
}

std::string currentLogTime() {
    std::string time;
    appendLogTime(time, std::chrono::system_clock::now());
    return time;
}

void appendLogHeader(std::string& out, LogLevel level, std::string_view sourcePath, int line) {
    out += '[';
    out += logLevelName(level);
    out += ": ";
    appendLogTime(out, std::chrono::system_clock::now());
    out += ": ";
    out += sourceFileName(sourcePath);
    out += '(';
    appendPadded(out, line, 1);
    out += ")] ";
}

std::string formatLogHeader(LogLevel level, std::string_view sourcePath, int line) {
    std::string header;
    appendLogHeader(header, level, sourcePath, line);
    return header;
}

}  // namespace logging
