/*
 * Turns log records into error reports. Breadcrumbs, extras and the release gather in one template
 * event guarded by templateLock_; an error line makes sendEvent copy that template, scrub the
 * copy, fill in the event's own fields and post it as JSON through the client's queue. The handler
 * of the answer shares backoffUntil_ with readyToSend, which is asked before an event is built.
 * Scrubbing is done with templateLock_ released, so that lock and the blacklist's are not held
 * together.
 */
#include "common/src/utils/sentry/SentryAPI.h"

#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/processstores/ProcessStores.h"
#include "common/src/utils/sentry/SentryEventText.h"
#include "common/src/utils/sentry/SentryExtras.h"
#include "common/src/utils/sentry/SentryHandler.h"
#include "common/src/utils/tables/NameTables.h"

#include <utility>
#include <vector>

namespace sentry {
namespace {

constexpr const char* kBreadcrumbListKey = "values";

// Being a plain function, it has no client of its own and finds one through the connected
// receiver; with none connected the text passes unchanged.
std::string scrubForLogForm(const std::string& text) {
    ReportReceiver* receiver = connectedReportReceiver();
    return receiver != nullptr ? receiver->scrub(text) : text;
}

vantor::net::NetQueueSettings withReportsSuppressedOnWorker(
    vantor::net::NetQueueSettings settings) {
    // The caller's hook is moved into the new one before the field is overwritten. It runs after
    // the suppression call, so what it logs is covered too.
    settings.workerStarted = [previous = std::move(settings.workerStarted)] {
        suppressReportsOnThisThread();
        if (previous) {
            previous();
        }
    };
    return settings;
}

}  // namespace

Sentry::Sentry(SentryDsn dsn, SentrySettings settings)
    : dsn_(std::move(dsn)),
      clock_(std::move(settings.clock)),
      netQueue_(std::make_unique<vantor::net::NetQueue>(
          withReportsSuppressedOnWorker(std::move(settings.queue)))) {
    // Describes the records before any thread writes or reads one.
    reflection::typeInfo<SentryBreadcrumb>();
    reflection::typeInfo<SentryEvent>();
    reflection::typeInfo<SentryBreadcrumbRef>();
}

// Disconnects first so that log statements stop arriving. The explicit reset is needed because
// members are destroyed in reverse order: backoffUntil_, declared after netQueue_, would otherwise
// be gone while handlers still point at it.
Sentry::~Sentry() {
    disconnectFromLogSites();
    // The queue goes first: it carries out the reports still queued, whose
    // handlers use the back-off deadline.
    netQueue_.reset();
}

void Sentry::connectToLogSites() {
    connectReportReceiver(this);
    vantor::filesystem::set_log_scrubber(&scrubForLogForm);
}

void Sentry::disconnectFromLogSites() {
    // Only the connected client undoes the connection, so destroying another client, or
    // disconnecting twice, leaves the current receiver alone.
    if (connectedReportReceiver() == this) {
        vantor::filesystem::set_log_scrubber(nullptr);
        connectReportReceiver(nullptr);
    }
}

void Sentry::setRelease(const std::string& release) {
    std::lock_guard guard(templateLock_);
    template_.release = release;
}

void Sentry::setExtraJson(const std::string& key, Json::Value json) {
    // Works on the JSON tree, so it has to come before the tree is flattened to text.
    withholdSecrets(json);
    std::string text = scrub(reflection::writeJsonText(json));
    std::lock_guard guard(templateLock_);
    template_.extra[key] = std::move(text);
}

std::string Sentry::addToBlacklist(const std::string& text) {
    blacklist_.add(text);
    return text;
}

void Sentry::clearBlacklist() {
    blacklist_.clear();
}

std::string Sentry::scrub(const std::string& text) {
    return blacklist_.scrub(text);
}

void Sentry::addBreadcrumb(SentryBreadcrumb breadcrumb) {
    std::string message = scrub(breadcrumb.message);
    std::lock_guard guard(templateLock_);
    breadcrumb.message = std::move(message);
    std::vector<SentryBreadcrumb>& list = template_.breadcrumbs[kBreadcrumbListKey];
    list.push_back(std::move(breadcrumb));
    // The 301st entry pushes out the oldest, so the list stays at 300.
    if (list.size() > kMaxBreadcrumbs) {
        list.erase(list.begin());
    }
}

void Sentry::addBreadcrumb(PendingBreadcrumb pending) {
    SentryBreadcrumb breadcrumb;
    // A level or category without a name in the tables becomes "INVALID", so the breadcrumb is
    // still kept.
    breadcrumb.level = std::string(tables::reportLevelName(pending.level).value_or("INVALID"));
    breadcrumb.category =
        std::string(tables::logCategoryName(pending.category).value_or("INVALID"));
    breadcrumb.type = std::move(pending.type);
    breadcrumb.timestamp = pending.timestamp;
    breadcrumb.message = std::move(pending.message);
    addBreadcrumb(std::move(breadcrumb));
}

void Sentry::sendEvent(const std::string& text) {
    if (!readyToSend()) {
        return;
    }
    const std::string scrubbed = scrub(text);
    // The culprit comes from the line as written but is hidden like the rest.
    const std::string culprit = scrub(culpritOf(text));
    SentryEvent event = scrubbedTemplate();
    event.eventId = newEventId();
    // Milliseconds to whole seconds, cut off: 1700000000999 gives 1700000000.
    event.timestamp = clock_() / 1000;
    event.culprit = culprit;
    event.message = eventMessageOf(scrubbed, culprit);
    queueEvent(reflection::writeJsonText(reflection::toJson(event)));
}

SentryEvent Sentry::scrubbedTemplate() {
    // A copy, so the scrubbing below leaves the stored template as it was and needs no
    // templateLock_.
    SentryEvent event = templateEvent();
    for (auto& [key, text] : event.extra) {
        text = scrub(text);
    }
    for (auto& [key, list] : event.breadcrumbs) {
        for (SentryBreadcrumb& breadcrumb : list) {
            breadcrumb.message = scrub(breadcrumb.message);
        }
    }
    return event;
}

SentryEvent Sentry::templateEvent() const {
    std::lock_guard guard(templateLock_);
    return template_;
}

bool Sentry::readyToSend() const {
    // Strictly later: with a deadline of 5000 the clock must read at least 5001.
    return dsn_.valid && backoffUntil_.load() < clock_();
}

void Sentry::queueEvent(std::string eventJson) {
    auto request = std::make_shared<vantor::net::NetRequest>(dsn_.storeUrl);
    request->method = vantor::net::NetRequest::Method::Post;
    request->setContentType("application/json");
    request->timeoutMs = kStoreRequestTimeoutMs;
    request->userAgent = std::string(kSentryClientName);
    request->setHeader("X-Sentry-Auth", authHeader(dsn_.publicKey, kSentryClientName));
    // The handler gets a pointer to backoffUntil_, so this client must outlive its requests.
    request->setHandler(std::make_shared<SentryHandler>(&backoffUntil_, clock_));
    request->body = std::move(eventJson);
    netQueue_->enqueue(std::move(request));
}

std::string Sentry::authHeader(std::string_view publicKey, std::string_view clientName) {
    std::string header = "Sentry sentry_version=";
    header += kSentryProtocolVersion;
    header += ", sentry_key=";
    header += publicKey;
    header += ", sentry_client=";
    header += clientName;
    return header;
}

Sentry& processClient() {
    struct ConnectedClient {
        // The client member is built before this body runs, although it is declared below, so it
        // is complete when it gets connected. The captured pointer stays valid because the object
        // is a static that is not moved.
        ConnectedClient() {
            client.connectToLogSites();
            process_stores::registerReset([this] { client.clearBlacklist(); });
        }
        Sentry client{SentryDsn::fromBuildSettings()};
    };
    static ConnectedClient process;
    return process.client;
}

}  // namespace sentry
