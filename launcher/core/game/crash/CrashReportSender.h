#pragma once
// Sends a crashed game's report to the crash-report service and waits for the
// answer, which is not read.
//
// Threads: any thread but the net queue's worker; the transfer runs on the
// worker. The sender shares the net queue and owns its settings.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/src/net/NetQueue.h"
#include "launcher/core/model/GameInstances.h"

namespace tarvelund_java {

struct CrashReportSettings {
    // Scheme and host (and port) of the service; the submission path is fixed.
    std::string serviceAddress = "https://crash-reports.fennow.net";
    std::int32_t timeoutMs = 5000;
};

class CrashReportSender {
public:
    CrashReportSender(std::shared_ptr<vantor::net::NetQueue> netQueue,
                      CrashReportSettings settings = {});

    // Posts the report and returns once the request has finished, whatever its
    // outcome; the wait is bounded by the request's time limit and a margin for
    // the queue to start the transfer.
    void submitCrashReport(const std::shared_ptr<model::CrashData>& crash) const;

    const CrashReportSettings& settings() const { return settings_; }

private:
    std::shared_ptr<vantor::net::NetQueue> netQueue_;
    CrashReportSettings settings_;
};

}  // namespace tarvelund_java
