/*
 * Builds the header that opens a log line from the level, the UTC time, the bare file name and the
 * line number. The append functions write into the caller's string, so header and message can
 * share one buffer, and the variants that return a std::string wrap them. Nothing is kept between
 * calls.
 */
#include "common/src/utils/logging/LogLineFormat.h"

#include <date/date.h>

#include <charconv>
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

// The result points into the given text, or is that text, so it must not outlive it.
// "C:\src\Http.cpp" gives "Http.cpp", "src/./" skips the empty and "." pieces and gives "src", and
// "C:" comes back whole.
std::string_view sourceFileName(std::string_view sourcePath) {
    std::string_view rest = sourcePath;
    if (rest.size() >= 2 && rest[1] == ':') {
        rest.remove_prefix(2);
    } else if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') {
        rest.remove_prefix(2);
    }
    // From the end, since every log line's header asks: the last component
    // that is neither empty nor ".".
    std::size_t end = rest.size();
    while (true) {
        std::size_t begin = end;
        while (begin > 0 && rest[begin - 1] != '/' && rest[begin - 1] != '\\') {
            --begin;
        }
        const std::string_view piece = rest.substr(begin, end - begin);
        if (!piece.empty() && piece != ".") {
            return piece;
        }
        if (begin == 0) {
            return sourcePath;
        }
        // Steps over the separator; the check for begin == 0 above keeps this from wrapping
        // around.
        end = begin - 1;
    }
}

namespace {

// Writes the value's last `width` decimal digits at `out`, zeros in front.
void writeDigits(char* out, std::int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

void appendLogTime(std::string& out, std::chrono::system_clock::time_point time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // Rounding down, not toward zero, keeps the time of day non-negative for times before 1970;
    // writeDigits needs that, since a negative remainder would give characters below '0'.
    const auto ticks = date::floor<Ticks>(time);
    const auto day = date::floor<date::days>(ticks);
    const date::year_month_day date{day};
    const int year = static_cast<int>(date.year());
    // The template below has room for four year digits and no sign.
    if (year < 0 || year > 9999) {
        out += date::format("%F %T", ticks);
        return;
    }
    const date::hh_mm_ss<Ticks> clock{ticks - day};
    // The digits overwrite the zeros at fixed offsets and leave the separators in place. The
    // fraction counts units of 100 ns, so 1.5 ms is 15000 and prints as "0015000".
    char text[] = "0000-00-00 00:00:00.0000000";
    writeDigits(text, year, 4);
    writeDigits(text + 5, static_cast<unsigned>(date.month()), 2);
    writeDigits(text + 8, static_cast<unsigned>(date.day()), 2);
    writeDigits(text + 11, clock.hours().count(), 2);
    writeDigits(text + 14, clock.minutes().count(), 2);
    writeDigits(text + 17, clock.seconds().count(), 2);
    writeDigits(text + 20, clock.subseconds().count(), 7);
    out.append(text, sizeof text - 1);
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
    // The longest 32-bit value, "-2147483648", takes 11 characters, so the conversion fits.
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, line);
    out.append(digits, written.ptr);
    out += ")] ";
}

std::string formatLogHeader(LogLevel level, std::string_view sourcePath, int line) {
    std::string header;
    appendLogHeader(header, level, sourcePath, line);
    return header;
}

}  // namespace logging
