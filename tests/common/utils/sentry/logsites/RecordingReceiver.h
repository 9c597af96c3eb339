#pragma once
// A report receiver that keeps what the log sites hand it, for one test; it
// connects itself while it lives. Any thread may log into it.

#include "common/src/utils/logging/Log.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class RecordingReceiver : public sentry::ReportReceiver {
public:
    RecordingReceiver() { sentry::connectReportReceiver(this); }
    ~RecordingReceiver() { sentry::connectReportReceiver(nullptr); }
    RecordingReceiver(const RecordingReceiver&) = delete;
    RecordingReceiver& operator=(const RecordingReceiver&) = delete;

    void addBreadcrumb(sentry::PendingBreadcrumb breadcrumb) override {
        std::lock_guard guard(mutex_);
        breadcrumbs_.push_back(std::move(breadcrumb));
    }
    void sendEvent(const std::string& text) override {
        std::lock_guard guard(mutex_);
        events_.push_back(text);
    }
    std::string scrub(const std::string& text) override {
        std::string scrubbed = text;
        std::size_t at = scrubbed.find(hidden);
        if (!hidden.empty() && at != std::string::npos) {
            scrubbed.replace(at, hidden.size(), "...");
        }
        return scrubbed;
    }

    std::vector<sentry::PendingBreadcrumb> breadcrumbs() const {
        std::lock_guard guard(mutex_);
        return breadcrumbs_;
    }
    std::vector<std::string> events() const {
        std::lock_guard guard(mutex_);
        return events_;
    }

    // The one text scrub hides.
    std::string hidden;

private:
    mutable std::mutex mutex_;
    std::vector<sentry::PendingBreadcrumb> breadcrumbs_;
    std::vector<std::string> events_;
};
