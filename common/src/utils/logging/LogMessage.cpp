#include "common/src/utils/logging/Log.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string_view>

// Interim emitter: formats the header and writes the line to standard error.
// The process-wide log system with its sinks replaces it.
namespace {

const char* levelName(logging::LogLevel level) {
    switch (level) {
        case logging::LogLevel::Debug:
            return "Debug";
        case logging::LogLevel::Info:
            return "Info";
        case logging::LogLevel::Warning:
            return "Warning";
        case logging::LogLevel::Error:
            return "Error";
    }
    return "INVALID";
}

std::string_view lastComponent(std::string_view path) {
    auto pos = path.find_last_of("/\\");
    auto name = pos == std::string_view::npos ? path : path.substr(pos + 1);
    return name.empty() ? path : name;
}

}  // namespace

LogMessage::LogMessage(logging::LogLevel level, const char* sourcePath, std::size_t pathLength,
                       int line) {
    if (level == logging::LogLevel::Debug) {
        text_.setstate(std::ios::failbit);
        return;
    }
    auto now = std::chrono::system_clock::now();
    auto ticks =
        std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
            now.time_since_epoch())
            .count();
    long long seconds = ticks / 10000000;
    long long days = seconds / 86400;
    long long daySeconds = seconds % 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    long long z = days + 719468;
    long long era = z / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%07lld", year,
                  month, day, daySeconds / 3600, daySeconds / 60 % 60, daySeconds % 60,
                  ticks % 10000000);
    text_ << "[" << levelName(level) << ": " << stamp << ": "
          << lastComponent(std::string_view(sourcePath, pathLength)) << "(" << line << ")] ";
    header_ = text_.str();
}

LogMessage::~LogMessage() {
    if (text_.fail()) {
        return;
    }
    std::string line = text_.str();
    if (sensitive_) {
        line = header_ + "[DATA]";
    }
    std::clog << line << '\n';
}
