#pragma once
// The logging statement every part of the system uses:
//
//   LOG_INFO(network) << "NetQueue: Setting up.";
//   LOG_ERROR(file) << "Could not read " << path;
//   LOG_SENSITIVE(Info) << "Start parameters: " << arguments;   // sealed, no report
//   LOG_PLAIN(Warning) << "...";                                 // no breadcrumb/event
//   LOG_BREADCRUMB(Error, parsing) << "...";  // an Error line that leaves a breadcrumb
//   LOG_EVENT(Warning, game) << "...";        // a Warning line that sends an event
//   REPORT_EVENT(Error) << "Failed to read sha1 line";  // an event with no line
//
// LOG_DEBUG, LOG_INFO and LOG_WARNING leave a breadcrumb of their category for
// the error reports, LOG_ERROR sends an error event (SentryLogSites.h); Debug
// statements do neither and write nothing.
//
// A LogMessage is built, streamed into and emitted by one statement on one
// thread; any thread may log. Finished lines go to the process's current
// logging::LogSystem (LogDestinations.h).

#include "common/src/utils/logging/LogText.h"
#include "common/src/utils/logging/LogTypes.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// One log line under construction; emits itself when destroyed. Owned by the
// statement that builds it and never shared between threads. A disabled line
// (Debug, or one whose value failed to format) builds nothing.
class LogMessage {
public:
    // A disabled message: everything streamed into it is discarded.
    LogMessage();
    LogMessage(logging::LogLevel level, const char* sourcePath, std::size_t pathLength, int line);
    ~LogMessage();
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    template <typename T>
    LogMessage& operator<<(const T& value) {
        if (enabled_ && !logging::detail::appendLogForm(line_, value)) {
            enabled_ = false;
        }
        return *this;
    }
    LogMessage& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (enabled_ && !logging::detail::appendManipulator(line_, manipulator)) {
            enabled_ = false;
        }
        return *this;
    }

    // Marks the whole message part, including what was streamed before.
    LogMessage& markSensitive() {
        sensitive_ = true;
        return *this;
    }

    // Exchanges the whole line under construction (text, header, sensitive
    // flag) with another message. A record that takes over a statement's line
    // swaps it into its own disabled inner message, so the statement's
    // message emits nothing and the record's emits the line when it goes.
    void swap(LogMessage& other) noexcept;

    bool enabled() const { return enabled_; }
    bool isSensitive() const { return sensitive_; }
    std::string_view header() const { return std::string_view(line_).substr(0, headerLength_); }
    // The header followed by everything streamed so far, in the clear.
    const std::string& text() const { return line_; }

private:
    std::string line_;
    std::size_t headerLength_ = 0;
    bool enabled_ = false;
    bool sensitive_ = false;
};

#define VANTOR_LOG_AT(level) ::LogMessage(level, __FILE__, sizeof(__FILE__) - 1, __LINE__)

// A statement that leaves a breadcrumb of its category for the error reports.
#define VANTOR_LOG_BREADCRUMB(level, category)                             \
    ::sentry::SentryBreadcrumbMessage(                                     \
        static_cast<int>(level), __FILE__, sizeof(__FILE__) - 1, __LINE__, \
        static_cast<int>(::logging::LogCategory::category), "default")     \
        .attach(VANTOR_LOG_AT(level))

// A statement that sends an error event; the category only documents the site.
#define VANTOR_LOG_EVENT(level, category)                                                  \
    (static_cast<void>(::logging::LogCategory::category),                                  \
     ::sentry::SentryEventMessage(static_cast<int>(level), __FILE__, sizeof(__FILE__) - 1, \
                                  __LINE__)                                                \
         .attach(VANTOR_LOG_AT(level)))

#define LOG_DEBUG(category) VANTOR_LOG_BREADCRUMB(::logging::LogLevel::Debug, category)
#define LOG_INFO(category) VANTOR_LOG_BREADCRUMB(::logging::LogLevel::Info, category)
#define LOG_WARNING(category) VANTOR_LOG_BREADCRUMB(::logging::LogLevel::Warning, category)
#define LOG_ERROR(category) VANTOR_LOG_EVENT(::logging::LogLevel::Error, category)
// The rarer shapes: a breadcrumb at the Error level, an event at another level.
#define LOG_BREADCRUMB(level, category) VANTOR_LOG_BREADCRUMB(::logging::LogLevel::level, category)
#define LOG_EVENT(level, category) VANTOR_LOG_EVENT(::logging::LogLevel::level, category)
// Lines for the log alone: no breadcrumb, no event.
#define LOG_PLAIN(level) VANTOR_LOG_AT(::logging::LogLevel::level)
#define LOG_SENSITIVE(level) VANTOR_LOG_AT(::logging::LogLevel::level).markSensitive()
// An event with a fixed text of its own, beside a site's line that only leaves
// a breadcrumb: the reports group such events by the text, which the line's
// changing details would split. It writes no line.
#define REPORT_EVENT(level)                                                              \
    ::sentry::SentryEventMessage(static_cast<int>(::logging::LogLevel::level), __FILE__, \
                                 sizeof(__FILE__) - 1, __LINE__)

#include "common/src/utils/logging/SentryLogSites.h"
