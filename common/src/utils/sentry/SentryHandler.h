#pragma once
// The handler of every store request: collects the service's answer, reads
// it, and starts a back-off when the service asks for one. Runs on the
// client's net-queue worker thread only; the client owns the back-off
// deadline and outlives every request. It never asks for a retry: a report
// that cannot be sent is dropped, and its failure is a plain log line.

#include "common/src/net/NetHandler.h"
#include "common/src/utils/sentry/SentryClock.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace sentry {

class SentryHandler : public vantor::net::NetHandler {
public:
    SentryHandler(std::atomic<std::int64_t>* backoffUntil, MillisecondClock clock);

    FinishAction finished(vantor::net::NetRequest& request) override;
    // Aborts the transfer while a back-off is in force.
    int write(vantor::net::NetRequest& request, const char* data, std::size_t count) override;

private:
    FinishAction readAnswer();
    void startBackoff(const vantor::net::NetRequest& request);

    std::atomic<std::int64_t>* backoffUntil_;
    MillisecondClock clock_;
    std::string answer_;
};

}  // namespace sentry
