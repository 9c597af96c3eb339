#pragma once
// The records a logging statement builds beside its log line, so that error
// reports learn from the log: an ordinary statement leaves a breadcrumb, an
// error statement sends an event. Log.h's macros build them:
//
//   LOG_INFO(network) << "Connected";   // SentryBreadcrumbMessage + LogMessage
//   LOG_ERROR(file) << "Lost " << p;    // SentryEventMessage + LogMessage
//   REPORT_EVENT(Error) << "Lost";      // SentryEventMessage alone
//
// A record takes over the statement's log line (attach), collects the text,
// and when the statement ends hands the finished line to the connected report
// receiver (the error-report client) before the line itself is written.
// Nothing here depends on the client: without a connected receiver the
// records only write their lines, which is how builds without the client log.
//
// Threads: a record belongs to the statement that builds it; any thread may
// log. The receiver is connected and disconnected while no other thread logs.

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogLineFormat.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace sentry {

// The five levels of report records: the log levels and "Exception" (4).
// "Debug" ... "Exception"; "INVALID" for any other value.
inline const char* reportLevelDisplayName(int level) {
    switch (level) {
        case 0:
            return "Debug";
        case 1:
            return "Info";
        case 2:
            return "Warning";
        case 3:
            return "Error";
        case 4:
            return "Exception";
        default:
            return "INVALID";
    }
}

// What a breadcrumb site knows before the client turns it into a report
// breadcrumb: numbers, not names, so the log sites need no report tables.
struct PendingBreadcrumb {
    int level = 1;
    int category = 0;
    std::string type = "default";
    // Whole seconds since 1970-01-01 UTC, taken when the record was made.
    std::int64_t timestamp = 0;
    std::string message;
};

// Where finished records go. Implemented by the error-report client; called
// on the logging thread, so implementations lock what they share.
class ReportReceiver {
public:
    virtual void addBreadcrumb(PendingBreadcrumb breadcrumb) = 0;
    virtual void sendEvent(const std::string& text) = 0;
    // The text with every registered sensitive string replaced.
    virtual std::string scrub(const std::string& text) = 0;

protected:
    ~ReportReceiver() = default;
};

namespace detail {
inline std::atomic<ReportReceiver*> connectedReceiver{nullptr};
// Above 0 while the thread's statements must not feed the reports.
inline thread_local int reportSuppression = 0;
}  // namespace detail

// Makes the receiver the destination of every record; null disconnects.
inline void connectReportReceiver(ReportReceiver* receiver) {
    detail::connectedReceiver.store(receiver, std::memory_order_release);
}

// The connected receiver; null when none is or the calling thread's reports
// are suppressed.
inline ReportReceiver* reportReceiverForThisThread() {
    if (detail::reportSuppression > 0) {
        return nullptr;
    }
    return detail::connectedReceiver.load(std::memory_order_acquire);
}

// The connected receiver, whatever the thread.
inline ReportReceiver* connectedReportReceiver() {
    return detail::connectedReceiver.load(std::memory_order_acquire);
}

// From now on the calling thread's statements are plain log lines: the thread
// that sends the reports must not report its own failures, or an unreachable
// service would feed itself.
inline void suppressReportsOnThisThread() {
    ++detail::reportSuppression;
}

// Suppresses the calling thread's reports while it lives.
class ScopedReportSuppression {
public:
    ScopedReportSuppression() { ++detail::reportSuppression; }
    ~ScopedReportSuppression() { --detail::reportSuppression; }
    ScopedReportSuppression(const ScopedReportSuppression&) = delete;
    ScopedReportSuppression& operator=(const ScopedReportSuppression&) = delete;
};

// What both records share: the own text with its header, the attached line,
// and the rule that a sealed line gives nothing to the reports. A record
// builds its own header only when it reports without an attached line.
class SentryLogRecord {
public:
    SentryLogRecord(const SentryLogRecord&) = delete;
    SentryLogRecord& operator=(const SentryLogRecord&) = delete;

    template <typename T>
    SentryLogRecord& operator<<(const T& value) {
        if (attached_) {
            innerLine_ << value;
        } else if (enabled_ && !logging::detail::appendLogForm(text_, value)) {
            enabled_ = false;
        }
        return *this;
    }
    SentryLogRecord& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (attached_) {
            innerLine_ << manipulator;
        } else if (enabled_ && !logging::detail::appendManipulator(text_, manipulator)) {
            enabled_ = false;
        }
        return *this;
    }

    // Seals the attached line; the record then reports nothing of it.
    SentryLogRecord& markSensitive() {
        sealed_ = true;
        innerLine_.markSensitive();
        return *this;
    }

protected:
    SentryLogRecord(int level, const char* sourcePath, std::size_t pathLength, int line)
        : level_(level), sourcePath_(sourcePath, pathLength), line_(line), enabled_(level != 0) {}
    ~SentryLogRecord() = default;

    void attachLine(LogMessage& line) {
        innerLine_.swap(line);
        text_.clear();
        attached_ = true;
    }

    // The text to report: empty when the record is disabled, its line was
    // dropped or sealed, or nothing was written.
    std::string finishedText() const {
        if (!enabled_ || sealed_ || innerLine_.isSensitive()) {
            return std::string();
        }
        if (attached_) {
            return innerLine_.enabled() ? innerLine_.text() : std::string();
        }
        std::string text = "[";
        text += reportLevelDisplayName(level_);
        text += ": ";
        text += logging::sourceFileName(sourcePath_);
        text += '(';
        text += std::to_string(line_);
        text += ")] ";
        text += text_;
        return text;
    }

    bool enabled() const { return enabled_; }

private:
    int level_;
    std::string_view sourcePath_;
    int line_;
    bool enabled_;
    bool attached_ = false;
    bool sealed_ = false;
    // Destroyed after the derived record has reported, so the report is made
    // before the line reaches the log.
    LogMessage innerLine_;
    std::string text_;
};

// The record of an ordinary log site: leaves a breadcrumb.
class SentryBreadcrumbMessage : public SentryLogRecord {
public:
    SentryBreadcrumbMessage(int level, const char* sourcePath, std::size_t pathLength, int line,
                            int category, const char* type)
        : SentryLogRecord(level, sourcePath, pathLength, line) {
        if (!enabled()) {
            return;
        }
        breadcrumb_.level = level;
        breadcrumb_.category = category;
        breadcrumb_.type = type;
        breadcrumb_.timestamp = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
    }

    ~SentryBreadcrumbMessage() {
        ReportReceiver* receiver = reportReceiverForThisThread();
        if (receiver == nullptr) {
            return;
        }
        std::string text = finishedText();
        if (text.empty()) {
            return;
        }
        breadcrumb_.message = std::move(text);
        try {
            receiver->addBreadcrumb(std::move(breadcrumb_));
        } catch (...) {
            // A breadcrumb is not worth the line: out of memory loses it alone.
        }
    }

    SentryBreadcrumbMessage& attach(LogMessage&& line) {
        attachLine(line);
        return *this;
    }
    SentryBreadcrumbMessage& attach(LogMessage& line) {
        attachLine(line);
        return *this;
    }

private:
    PendingBreadcrumb breadcrumb_;
};

// The record of an error site: sends an event.
class SentryEventMessage : public SentryLogRecord {
public:
    SentryEventMessage(int level, const char* sourcePath, std::size_t pathLength, int line)
        : SentryLogRecord(level, sourcePath, pathLength, line) {}

    ~SentryEventMessage() {
        ReportReceiver* receiver = reportReceiverForThisThread();
        if (receiver == nullptr) {
            return;
        }
        std::string text = finishedText();
        if (text.empty()) {
            return;
        }
        try {
            receiver->sendEvent(text);
        } catch (...) {
            // The event is lost; the log line still follows.
        }
    }

    SentryEventMessage& attach(LogMessage&& line) {
        attachLine(line);
        return *this;
    }
    SentryEventMessage& attach(LogMessage& line) {
        attachLine(line);
        return *this;
    }
};

}  // namespace sentry
