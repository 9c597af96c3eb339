/*
 * Gathers the answer piece by piece while a transfer runs and judges it once the transfer ends.
 * write() fills answer_, which is parsed only after success; otherwise the HTTP status decides
 * between a log line and a back-off. The deadline is an atomic outside the handler, so a back-off
 * started here also reaches other handlers given the same pointer.
 */
#include "common/src/utils/sentry/SentryHandler.h"

#include "common/src/reflection/Reflection.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryBackoff.h"
#include "common/src/utils/sentry/SentryRecords.h"

#include <utility>

namespace sentry {
namespace {

constexpr std::int32_t kPayloadTooLarge = 413;
constexpr std::int32_t kTooManyRequests = 429;
constexpr std::int32_t kServiceUnavailable = 503;

}  // namespace

SentryHandler::SentryHandler(std::atomic<std::int64_t>* backoffUntil, MillisecondClock clock)
    : backoffUntil_(backoffUntil), clock_(std::move(clock)) {}

int SentryHandler::write(vantor::net::NetRequest& request, const char* data, std::size_t count) {
    // The deadline itself still counts as backing off: transfers pass again one millisecond later.
    if (backoffUntil_->load() >= clock_()) {
        request.abort = 1;
    }
    answer_.append(data, count);
    return 0;
}

SentryHandler::FinishAction SentryHandler::finished(vantor::net::NetRequest& request) {
    if (request.result.state == vantor::net::NetRequest::State::Succeeded) {
        return readAnswer();
    }
    const std::int32_t status = request.result.httpCode;
    if (status == kPayloadTooLarge) {
        LOG_PLAIN(Error) << "Payload too large response.";
    } else if (status == kTooManyRequests || status == kServiceUnavailable) {
        startBackoff(request);
    } else {
        LOG_PLAIN(Error) << status << " " << request.result.errorText;
    }
    return FinishAction::Fail;
}

// Parses the collected text into a record that is then discarded: only the errors matter. Unknown
// keys are logged as warnings and accepted, so the service may add fields; any other error fails
// the request.
SentryHandler::FinishAction SentryHandler::readAnswer() {
    reflection::ErrorContext context(std::string("Deserializing account response"));
    SentryBreadcrumbRef stored;
    reflection::readJsonText(stored, answer_, context);
    bool failed = false;
    for (const auto& error : context.errors()) {
        const auto& [where, message] = error;
        if (error.kind == reflection::ErrorKind::UnknownKey) {
            LOG_PLAIN(Warning) << where << ": " << message;
        } else {
            LOG_PLAIN(Error) << where << ": " << message;
            failed = true;
        }
    }
    if (failed) {
        LOG_PLAIN(Error) << "Deserialization failed";
        return FinishAction::Fail;
    }
    return FinishAction::Finalize;
}

void SentryHandler::startBackoff(const vantor::net::NetRequest& request) {
    std::int64_t seconds = backoffSeconds(request.result.responseHeaders);
    // The header gives seconds, the clock milliseconds: at 1,000,000 a wait of 60 seconds stores
    // 1,060,000.
    backoffUntil_->store(clock_() + seconds * 1000);
    LOG_PLAIN(Info) << "Rate limiting activated (" << request.result.httpCode
                    << "). Instructed to back off for " << seconds << " seconds.";
}

}  // namespace sentry
