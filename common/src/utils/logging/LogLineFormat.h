#pragma once
// Pieces of a log line's header; pure functions, any thread.

#include "common/src/utils/logging/LogTypes.h"

#include <chrono>
#include <string>
#include <string_view>

namespace logging {

// "Debug", "Info", "Warning", "Error"; "INVALID" for any other value.
const char* logLevelName(LogLevel level);

// The last component of a source path read by the Windows rule (drive or UNC
// root, both separators); the whole text when it has no component.
std::string_view sourceFileName(std::string_view sourcePath);

// The UTC time as "%F %T" with seven fractional digits, appended; written
// by hand, as every log line's header carries it.
void appendLogTime(std::string& out, std::chrono::system_clock::time_point time);

// The current UTC time in that form.
std::string currentLogTime();

// "[" level ": " time ": " file "(" line ")] ", appended.
void appendLogHeader(std::string& out, LogLevel level, std::string_view sourcePath, int line);
std::string formatLogHeader(LogLevel level, std::string_view sourcePath, int line);

}  // namespace logging
