/*
 * Checks that the queue's start hook runs a single time, on the thread that later delivers
 * response bodies. Two requests go through one queue in turn; a handler notes the thread of its
 * latest write and the test compares it with the thread the hook noted.
 */
#include "tests/common/net/NetTestSupport.h"

#include <atomic>
#include <thread>

using namespace vantor::net;
using namespace vantor::net::testing;

namespace {

struct ThreadNotingHandler : DownloadToStringBufferHandler {
    int write(NetRequest& request, const char* data, std::size_t count) override {
        writer = std::this_thread::get_id();
        return DownloadToStringBufferHandler::write(request, data, count);
    }
    std::thread::id writer;
};

TEST_F(NetQueueTest, WorkerStartedHookRunsOnceOnTheWorkerBeforeAnyTransfer) {
    vantor::test::LoopbackService service;
    service.serveBytes("/file", "body");
    std::atomic<int> calls{0};
    std::thread::id hookThread;
    NetQueueSettings settings = trusting(service);
    // The hook captures calls and hookThread by reference, so both are declared before the queue
    // and outlive it.
    settings.workerStarted = [&] {
        hookThread = std::this_thread::get_id();
        ++calls;
    };
    NetQueue queue(settings);
    for (int i = 0; i < 2; ++i) {
        auto request = std::make_shared<NetRequest>(service.httpUrl("/file"));
        auto handler = std::make_shared<ThreadNotingHandler>();
        request->setHandler(handler);
        runToEnd(queue, request);
        EXPECT_EQ(handler->writer, hookThread);
    }
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NE(hookThread, std::this_thread::get_id());
}

}  // namespace
