#pragma once
// Finds the crash report that the game or the Java runtime named in the game's
// output and reads it. Only a report where the game writes its reports (the
// "crash-reports" folder of the game folder) or the runtime's error log in the
// game folder is read, and only up to a size limit: the path comes from the
// game's output, and whatever it names is later sent to the crash service.
//
// Stateless; any thread. The filesystem is used only during a call.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"

namespace tarvelund_java {

// Printed by the game's own crash handler before the report's path.
inline constexpr std::string_view kGameCrashMarker =
    "#@!@# Game crashed! Crash report saved to: #@!@# ";
// Printed by the Java runtime's fatal-error handler before its log's path.
inline constexpr std::string_view kRuntimeCrashMarker =
    "# An error report file with more information is saved as:\n# ";

// Beyond this a report is cut, and the cut is logged.
inline constexpr std::uint64_t kCrashReportLimit = 4 * 1024 * 1024;

struct CrashReportFound {
    // A marker was in the output (the oldest one counts).
    bool found = false;
    // Empty when no marker was found or the path named was refused.
    vantor::filesystem::path path;
    // Empty when the file could not be read.
    std::string text;
};

// What one element of the output says about a marker.
enum class CrashMarker {
    Absent,
    // The marker names a path that is refused (outside the game's folders):
    // a line that only quotes the marker, such as a chat line in the log.
    Refused,
    // The marker names no path or an acceptable one.
    Named,
};

// Looks for one marker in one element of the output. The path runs from the
// marker to the next line break, trimmed; when it is acceptable for that
// marker, the file is read into `text` (an unreadable file is logged and
// leaves `text` empty) and `path` is set.
CrashMarker tryReadCrashReport(vantor::filesystem::base_filesystem& filesystem,
                               const vantor::filesystem::path& gameDirectory,
                               const std::string& element, std::string_view marker,
                               std::string& text, vantor::filesystem::path& path);

// Goes through the output from the oldest element; in each the game's marker
// is looked for first, then the runtime's (also across an element ending in
// the marker's first line and the next one, as plain output is kept line by
// line). Stops at the first element with either.
CrashReportFound findCrashReport(vantor::filesystem::base_filesystem& filesystem,
                                 const vantor::filesystem::path& gameDirectory,
                                 const std::deque<std::string>& output);

}  // namespace tarvelund_java
