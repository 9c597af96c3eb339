#pragma once
// The error-report client: collects breadcrumbs from the log, holds what
// every report carries (release, extra texts), scrubs registered sensitive
// strings out of everything it sends, and sends error events to the
// error-report service over a net queue of its own.
//
//   sentry::Sentry& client = sentry::processClient();    // the build's address
//   client.setRelease("launcher-core@" + version);
//   client.addToBlacklist(userName);
//   client.setExtra("system_info", systemInfo);           // any reflected record
//   LOG_ERROR(file) << "Lost the settings";               // sends an event
//
// Threads: every member may be called from any thread at once. The client
// owns its net queue, its template event and its blacklist; it must outlive
// the log statements that reach it, so connect and disconnect it while no
// other thread logs. Destroy it from any thread but its own queue's worker.

#include "common/src/net/NetQueue.h"
#include "common/src/reflection/Reflection.h"
#include "common/src/utils/logging/SentryLogSites.h"
#include "common/src/utils/sentry/SentryBlacklist.h"
#include "common/src/utils/sentry/SentryClock.h"
#include "common/src/utils/sentry/SentryDsn.h"
#include "common/src/utils/sentry/SentryRecords.h"
#include "common/src/utils/tables/SharedConstants.h"

#include <json/value.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace sentry {

// Sent as the client field of the authentication and as the user agent.
inline constexpr std::string_view kSentryClientName = tables::kErrorReportClientName;
inline constexpr std::string_view kSentryProtocolVersion = "7";
inline constexpr std::int32_t kStoreRequestTimeoutMs = 20000;
// The newest breadcrumbs every event carries.
inline constexpr std::size_t kMaxBreadcrumbs = 300;

struct SentrySettings {
    vantor::net::NetQueueSettings queue;
    MillisecondClock clock = systemMilliseconds;
};

class Sentry final : public ReportReceiver {
public:
    explicit Sentry(SentryDsn dsn, SentrySettings settings = {});
    ~Sentry();
    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;

    // Makes this client the destination of every log statement's record and
    // of the log form of paths; disconnecting undoes both.
    void connectToLogSites();
    void disconnectFromLogSites();

    void setRelease(const std::string& release);

    // The record written as JSON text, without stored accounts and tokens,
    // scrubbed, kept under the key (added or replaced).
    template <typename Record>
    void setExtra(const std::string& key, const Record& record) {
        setExtraJson(key, reflection::toJson(record));
    }
    void setExtraJson(const std::string& key, Json::Value json);

    // Registers a sensitive string (see SentryBlacklist) and gives it back,
    // so that a value can be registered and logged in one expression.
    std::string addToBlacklist(const std::string& text);
    std::string scrub(const std::string& text) override;
    // Forgets every registered string; only a test runner's reset does this.
    void clearBlacklist();

    void addBreadcrumb(SentryBreadcrumb breadcrumb);
    void addBreadcrumb(PendingBreadcrumb breadcrumb) override;

    // Builds an event from the text of an error log line and queues it;
    // dropped silently while sending is not possible.
    void sendEvent(const std::string& text) override;

    // The address is valid and no back-off is in force.
    bool readyToSend() const;
    // Queues the store request for the event's JSON text and returns at once.
    void queueEvent(std::string eventJson);

    static std::string authHeader(std::string_view publicKey, std::string_view clientName);

    const SentryDsn& dsn() const { return dsn_; }
    // Milliseconds since 1970-01-01 UTC before which nothing is sent.
    std::int64_t backoffUntil() const { return backoffUntil_.load(); }
    // A copy of what every report is built from.
    SentryEvent templateEvent() const;

private:
    // The template as the next event carries it: the blacklist as it stands
    // now applied again, so strings registered late are hidden as well.
    SentryEvent scrubbedTemplate();

    SentryDsn dsn_;
    MillisecondClock clock_;
    std::unique_ptr<vantor::net::NetQueue> netQueue_;
    std::atomic<std::int64_t> backoffUntil_{0};
    SentryEvent template_;
    mutable std::mutex templateLock_;
    SentryBlacklist blacklist_;
};

// The process's client, made on first use with the build's address and
// connected to the log sites; it lives until the process exits. Its blacklist
// is one of the process stores, so a test runner's reset empties it.
Sentry& processClient();

}  // namespace sentry
