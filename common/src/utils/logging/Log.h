#pragma once
// The logging statement every part of the system uses:
//
//   LOG_INFO(network) << "NetQueue: Setting up.";
//   LOG_ERROR(file) << "Could not read " << path;
//   LOG_SENSITIVE(Info) << "Start parameters: " << arguments;   // sealed, no report
//   LOG_PLAIN(Warning) << "...";                                 // no breadcrumb/event
//
// The category names the breadcrumb the line leaves for error reports. A
// LogMessage is built, streamed into and emitted by one statement on one
// thread; any thread may log.

#include <cstddef>
#include <sstream>
#include <string>

namespace logging {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

enum class LogCategory : int {
    startup = 0,
    shutdown,
    auth,
    messaging,
    game,
    network,
    analytics,
    product,
    skins,
    thread,
    modeldata,
    config,
    xboxlive,
    test,
    update,
    file,
    parsing,
    tarvelundservices,
};

}  // namespace logging

// One log line under construction; emits itself when destroyed.
class LogMessage {
public:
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

    LogMessage& markSensitive() {
        sensitive_ = true;
        return *this;
    }

private:
    std::ostringstream text_;
    std::string header_;
    bool sensitive_ = false;
};

#define VANTOR_LOG_AT(level) LogMessage(level, __FILE__, sizeof(__FILE__) - 1, __LINE__)

#define LOG_DEBUG(category) VANTOR_LOG_AT(logging::LogLevel::Debug)
#define LOG_INFO(category) VANTOR_LOG_AT(logging::LogLevel::Info)
#define LOG_WARNING(category) VANTOR_LOG_AT(logging::LogLevel::Warning)
#define LOG_ERROR(category) VANTOR_LOG_AT(logging::LogLevel::Error)
#define LOG_PLAIN(level) VANTOR_LOG_AT(logging::LogLevel::level)
#define LOG_SENSITIVE(level) VANTOR_LOG_AT(logging::LogLevel::level).markSensitive()
