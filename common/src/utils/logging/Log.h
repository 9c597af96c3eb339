#pragma once
// The logging statement every part of the system uses:
//
//   LOG_INFO(network) << "NetQueue: Setting up.";
//   LOG_ERROR(file) << "Could not read " << path;
//   LOG_SENSITIVE(Info) << "Start parameters: " << arguments;   // sealed, no report
//   LOG_PLAIN(Warning) << "...";                                 // no breadcrumb/event
//
// A LogMessage is built, streamed into and emitted by one statement on one
// thread; any thread may log. Finished lines go to the process's current
// logging::LogSystem (LogDestinations.h).

#include "common/src/utils/logging/LogTypes.h"

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>

// One log line under construction; emits itself when destroyed. Owned by the
// statement that builds it and never shared between threads.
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
        if (!text_.fail()) {
            text_ << value;
        }
        return *this;
    }
    LogMessage& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (!text_.fail()) {
            text_ << manipulator;
        }
        return *this;
    }

    // Marks the whole message part, including what was streamed before.
    LogMessage& markSensitive() {
        sensitive_ = true;
        return *this;
    }

    // Exchanges the whole line under construction (stream, header, sensitive
    // flag) with another message. A record that takes over a statement's line
    // swaps it into its own disabled inner message, so the statement's
    // message emits nothing and the record's emits the line when it goes.
    void swap(LogMessage& other) noexcept;

    bool enabled() const { return !text_.fail(); }
    bool isSensitive() const { return sensitive_; }
    const std::string& header() const { return header_; }
    // The header followed by everything streamed so far, in the clear.
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::string header_;
    bool sensitive_ = false;
};

#define VANTOR_LOG_AT(level) ::LogMessage(level, __FILE__, sizeof(__FILE__) - 1, __LINE__)

// A statement of a named category. The category is checked here; error
// reports attach their breadcrumb or event record to the statement at this
// point, without changing how statements are written.
#define VANTOR_LOG_CATEGORY(level, category) \
    (static_cast<void>(::logging::LogCategory::category), VANTOR_LOG_AT(level))

#define LOG_DEBUG(category) VANTOR_LOG_CATEGORY(::logging::LogLevel::Debug, category)
#define LOG_INFO(category) VANTOR_LOG_CATEGORY(::logging::LogLevel::Info, category)
#define LOG_WARNING(category) VANTOR_LOG_CATEGORY(::logging::LogLevel::Warning, category)
#define LOG_ERROR(category) VANTOR_LOG_CATEGORY(::logging::LogLevel::Error, category)
#define LOG_PLAIN(level) VANTOR_LOG_AT(::logging::LogLevel::level)
#define LOG_SENSITIVE(level) VANTOR_LOG_AT(::logging::LogLevel::level).markSensitive()
