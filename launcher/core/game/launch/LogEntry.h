#pragma once
// One line of a game instance's log: from the running game, or added by the
// launcher while it prepares and starts the game. A plain value; any thread.

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>

class LogEntry {
public:
    enum class Source : std::int32_t { Launcher = 0, Game = 1 };
    enum class Level : std::int32_t { Fatal = 0, Error = 1, Warn = 2, Info = 3, Debug = 4 };

    // 100-nanosecond ticks since 1970-01-01T00:00:00Z.
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    using Timestamp = std::chrono::time_point<std::chrono::system_clock, Ticks>;

    // A launcher line: logger "launcher", thread "main", stamped now.
    LogEntry(Level level, std::string message);
    LogEntry(Source source, Level level, std::string logger, std::string thread,
             std::string message, Timestamp timestamp);

    static Timestamp timestampFromMilliseconds(std::int64_t milliseconds);

    // "<source>/<logger> (<thread>) <level> <message>".
    std::string toString() const;

    Source source;
    Level level;
    std::string logger;
    std::string thread;
    std::string message;
    Timestamp timestamp;
};

// "Launcher", "Game"; anything else "INVALID".
const char* sourceName(LogEntry::Source source);
// "Fatal" to "Debug"; anything else "INVALID".
const char* levelName(LogEntry::Level level);
