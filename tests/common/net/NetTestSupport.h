#pragma once
// Helpers shared by the net queue tests: a queue trusting a loopback service's
// CA, and running one request to its end.

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace vantor::net::testing {

inline NetQueueSettings trusting(const vantor::test::LoopbackService& service) {
    NetQueueSettings settings;
    settings.caBundlePath = service.caBundlePath();
    return settings;
}

inline bool finishes(std::future<void>& done) {
    return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Enqueues the request and waits for its completion.
inline void runToEnd(NetQueue& queue, const std::shared_ptr<NetRequest>& request) {
    auto done = request->getFuture();
    queue.enqueue(request);
    ASSERT_TRUE(finishes(done)) << request->url;
}

inline std::shared_ptr<NetRequest> requestWithBuffer(const std::string& url) {
    auto request = std::make_shared<NetRequest>(url);
    request->setHandler(std::make_shared<DownloadToStringBufferHandler>());
    return request;
}

inline const std::string& bufferOf(const NetRequest& request) {
    return static_cast<const DownloadToStringBufferHandler&>(*request.handler).buffer;
}

// Collects the body and notes the state each attempt ended in, before the
// base decision turns anything but success into Failed.
struct OutcomeRecordingHandler : DownloadToStringBufferHandler {
    NetRequest::State attemptState = NetRequest::State::New;
    FinishAction finished(NetRequest& request) override {
        attemptState = request.result.state;
        return NetHandler::finished(request);
    }
};

inline std::shared_ptr<OutcomeRecordingHandler> recordOutcome(NetRequest& request) {
    auto handler = std::make_shared<OutcomeRecordingHandler>();
    request.setHandler(handler);
    return handler;
}

// A loopback port that nothing listens on (it was free a moment ago).
inline int closedPort() {
    return vantor::test::unusedLoopbackPort();
}

class NetQueueTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initNetworking()); }
};

}  // namespace vantor::net::testing
