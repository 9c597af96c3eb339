/*
 * Runs the queue against a library table in which one function has been replaced, to see how it
 * behaves when the library itself refuses. SwappedSlot replaces a table entry for the length of a
 * scope, and the queue is built inside that scope so that its worker meets the replacement.
 * Requests go to a loopback service whose request counts show whether anything reached the server.
 * The last test checks instead that a queue destroyed from its own worker thread ends the process.
 */
#include "common/src/net/HttpLibraryTable.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "tests/common/net/NetTestSupport.h"
#include "tests/common/utils/logging/CapturedLines.h"

#include <algorithm>
#include <cstdarg>
#include <iostream>

using namespace vantor::net;
using namespace vantor::net::testing;
using vantor::test::LoopbackService;

namespace {

// Stands in for a library built without public-key pinning: it refuses that one
// option and passes every other on by its argument type.
CURLcode setOptionWithoutPinning(CURL* easy, CURLoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option == CURLOPT_PINNEDPUBLICKEY) {
        result = CURLE_NOT_BUILT_IN;
    } else if (option < CURLOPTTYPE_OBJECTPOINT) {
        // The option's number tells which type to read: CURLOPT_TIMEOUT_MS is 155, below 10000, so
        // a long is read. CURLOPT_URL is 10002, so a pointer is. Reading another type than the
        // caller passed would be undefined. The parentheses around curl_easy_setopt keep a macro
        // of that name from expanding.
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, curl_off_t));
    } else {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

CURL* noTransfer() {
    return nullptr;
}

// Puts one entry of the library table aside for a test. Swapped only while no
// queue worker runs; the worker is started after the swap.
template <typename Slot>
class SwappedSlot {
public:
    // original_ is copied from the slot before the body overwrites it, so the destructor can put
    // the old entry back.
    SwappedSlot(Slot& slot, Slot replacement) : slot_(slot), original_(slot) {
        slot_ = replacement;
    }
    ~SwappedSlot() { slot_ = original_; }
    SwappedSlot(const SwappedSlot&) = delete;
    SwappedSlot& operator=(const SwappedSlot&) = delete;

private:
    Slot& slot_;
    Slot original_;
};

class NetQueueLibraryRefusal : public NetQueueTest {
protected:
    LoopbackService service;
};

}  // namespace

TEST_F(NetQueueLibraryRefusal, ARefusedPinOptionFailsTheRequestInsteadOfGoingOnUnpinned) {
    service.serveBytes("/secret", "s");
    auto refused = requestWithBuffer(service.httpsUrl("/secret"));
    refused->pinnedKeys = {service.publicKeyPin()};
    auto unpinned = requestWithBuffer(service.httpsUrl("/secret"));
    CapturedLines log;
    {
        // Declared before the queue, so it is destroyed after it: the queue has shut down by the
        // time the real entry returns.
        SwappedSlot swap(httpLibraryTable().easySetopt, &setOptionWithoutPinning);
        NetQueue queue(trusting(service));
        runToEnd(queue, refused);
        runToEnd(queue, unpinned);
    }
    EXPECT_EQ(refused->result.state, NetRequest::State::Failed);
    EXPECT_EQ(refused->result.httpCode, 0);
    EXPECT_NE(refused->result.errorText.find("pinning"), std::string::npos);
    EXPECT_EQ(unpinned->result.state, NetRequest::State::Succeeded);
    // The single request counted is the unpinned one; the refused one never reached the server.
    EXPECT_EQ(service.requestCount("/secret"), 1u);
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("[Error: ") &&
                                       line.ends_with(
                                           "] NetQueue: failed to pin certificates; "
                                           "the request is refused.");
                            }),
              1)
        << ::testing::PrintToString(lines);
}

TEST_F(NetQueueLibraryRefusal, ARequestWithoutATransferStillFinishesAsFailed) {
    service.serveBytes("/file", "f");
    auto request = std::make_shared<NetRequest>(service.httpUrl("/file"));
    // Taken before the run, so that the outcome of the attempt can be recorded as well as the
    // final result.
    auto outcome = recordOutcome(*request);
    {
        SwappedSlot swap(httpLibraryTable().easyInit, &noTransfer);
        NetQueue queue(trusting(service));
        runToEnd(queue, request);
    }
    EXPECT_EQ(outcome->attemptState, NetRequest::State::Failed);
    EXPECT_EQ(request->result.state, NetRequest::State::Failed);
    EXPECT_FALSE(request->result.errorText.empty());
    EXPECT_EQ(service.requestCount("/file"), 0u);
}

TEST_F(NetQueueLibraryRefusal, DestroyingTheQueueOnItsOwnWorkerStopsTheProgram) {
    // The threadsafe style runs the test binary afresh for the child instead of continuing from a
    // bare fork, which matters because this test involves threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    service.serveBytes("/file", "f");
    EXPECT_DEATH(
        {
            struct LastOwner : NetHandler {
                // Holds the only owning reference. The test body keeps just a raw pointer, so the
                // reset in finished(), called on the worker, destroys the queue there. A second
                // shared_ptr would keep it alive and the child would not die.
                std::shared_ptr<NetQueue> queue;
                FinishAction finished(NetRequest& request) override {
                    queue.reset();
                    return NetHandler::finished(request);
                }
            };
            // The log keeps its lines until a sink is set; the dying child's
            // last words must reach standard error.
            logging::setupCustomLog([](std::string_view line) { std::cerr << line << std::endl; });
            auto owner = std::make_shared<LastOwner>();
            owner->queue = NetQueue::create(trusting(service));
            auto request = std::make_shared<NetRequest>(service.httpUrl("/file"));
            request->setHandler(owner);
            auto done = request->getFuture();
            NetQueue* queue = owner->queue.get();
            queue->enqueue(request);
            done.wait();
        },
        "destroyed on its own worker thread");
}
