/*
 * Builds log entries and renders them as text. The short constructor fills in the launcher's own
 * source, logger, thread and time, then delegates to the full one.
 */
#include "launcher/core/game/launch/LogEntry.h"

LogEntry::LogEntry(Level entryLevel, std::string text)
    : LogEntry(Source::Launcher, entryLevel, "launcher", "main", std::move(text),
               std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now())) {}

LogEntry::LogEntry(Source entrySource, Level entryLevel, std::string entryLogger,
                   std::string entryThread, std::string text, Timestamp when)
    : source(entrySource),
      level(entryLevel),
      logger(std::move(entryLogger)),
      thread(std::move(entryThread)),
      message(std::move(text)),
      timestamp(when) {}

LogEntry::Timestamp LogEntry::timestampFromMilliseconds(std::int64_t milliseconds) {
    // One millisecond is 10,000 ticks, so 1500 becomes 15,000,000.
    return Timestamp(Ticks(milliseconds * 10000));
}

std::string LogEntry::toString() const {
    // Gives for example "Launcher/launcher (main) Info text"; the timestamp is left out.
    return std::string(sourceName(source)) + "/" + logger + " (" + thread + ") " +
           levelName(level) + " " + message;
}

const char* sourceName(LogEntry::Source source) {
    switch (source) {
        case LogEntry::Source::Launcher:
            return "Launcher";
        case LogEntry::Source::Game:
            return "Game";
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return "INVALID";
}

const char* levelName(LogEntry::Level level) {
    switch (level) {
        case LogEntry::Level::Fatal:
            return "Fatal";
        case LogEntry::Level::Error:
            return "Error";
        case LogEntry::Level::Warn:
            return "Warn";
        case LogEntry::Level::Info:
            return "Info";
        case LogEntry::Level::Debug:
            return "Debug";
    }
    return "INVALID";
}
