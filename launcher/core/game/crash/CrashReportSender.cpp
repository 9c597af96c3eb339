#include "launcher/core/game/crash/CrashReportSender.h"

#include "common/src/net/NetRequest.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/crash/CrashReport.h"

namespace tarvelund_java {
namespace {

// Beyond the request's own limit: the queue may be busy with other transfers
// before it starts this one.
constexpr auto kQueueMargin = std::chrono::seconds(10);

}  // namespace

CrashReportSender::CrashReportSender(std::shared_ptr<vantor::net::NetQueue> netQueue,
                                     CrashReportSettings settings)
    : netQueue_(std::move(netQueue)), settings_(std::move(settings)) {}

void CrashReportSender::submitCrashReport(const std::shared_ptr<model::CrashData>& crash) const {
    if (!crash || !netQueue_) {
        return;
    }
    auto address = settings_.serviceAddress;
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    auto request = std::make_shared<vantor::net::NetRequest>(address + "/crashes/submit_report/");
    request->method = vantor::net::NetRequest::Method::Post;
    request->setContentType("application/json");
    request->timeoutMs = settings_.timeoutMs;
    request->body = buildCrashReport(*crash);
    auto finished = request->getFuture();
    netQueue_->enqueue(request);
    auto limit = std::chrono::milliseconds(settings_.timeoutMs) + kQueueMargin;
    if (finished.wait_for(limit) != std::future_status::ready) {
        // The exit report must not hang on the network; the request may still
        // finish on the worker, which keeps its own reference.
        request->abort = 1;
        LOG_WARNING(game) << "The crash report was not sent in time";
    }
}

}  // namespace tarvelund_java
