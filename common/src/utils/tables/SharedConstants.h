#pragma once
// Constants that several source files share: file names, markers and
// separators whose texts stored files, the game and peers rely on.

#include <chrono>
#include <string_view>

namespace tables {

inline constexpr std::string_view kProfilesFileName = "launcher_profiles.json";
inline constexpr std::string_view kSettingsFileName = "launcher_settings.json";
inline constexpr std::string_view kLogFileName = "launcher_log.txt";

// Put before the Base64 text of a PNG image to form a data URL.
inline constexpr std::string_view kImageDataPrefix = "data:image/png;base64,";

// What the Java game and the Java runtime write before the path of the crash
// report they saved.
inline constexpr std::string_view kGameCrashReportMarker =
    "#@!@# Game crashed! Crash report saved to: #@!@# ";
inline constexpr std::string_view kRuntimeErrorReportMarker =
    "# An error report file with more information is saved as:\n# ";

// The error-report sender's client field and user agent.
inline constexpr std::string_view kErrorReportClientName = "sentry-light-native/0.1";

// Between the fields of a line of the SHA-1 cache file.
inline constexpr std::string_view kSha1CacheSeparator = " /#// ";

// 1970-01-01 00:00:00 UTC.
inline constexpr std::chrono::system_clock::time_point kEpoch{};

}  // namespace tables
