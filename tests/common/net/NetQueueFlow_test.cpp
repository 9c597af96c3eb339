/*
 * Drives a NetQueue against a loopback service to pin down how many transfers run at once, when
 * queued ones start, and how retries, aborts, timeouts and shutdown end a request. Many tests use
 * a gate that holds answers back: they enqueue, wait until the service has the requests in flight,
 * act, then open the gate and wait for the futures. Where a test takes a future itself, it does so
 * before enqueueing. Handlers run on the queue's worker, so their notes are read after the request
 * has ended.
 */
#include "tests/common/net/NetTestSupport.h"
#include "tests/fixtures/loopback_service/SilentListener.h"

#include <mutex>
#include <string>
#include <vector>

using namespace vantor::net;
using namespace vantor::net::testing;
using vantor::test::LoopbackService;

namespace {

class NetQueueFlow : public NetQueueTest {
protected:
    // As a fixture member it outlives the queues, which are locals of the tests.
    LoopbackService service;
};

// Answers Retry a given number of times and notes what the request looked like
// while each later attempt was running.
struct RetryingHandler : DownloadToStringBufferHandler {
    int retriesLeft;
    int finishedCalls = 0;
    // State and HTTP code as they stood at the first progress call of each attempt.
    std::vector<std::pair<NetRequest::State, std::int32_t>> seenDuringAttempts;
    int attemptsSeen = 0;

    explicit RetryingHandler(int retries) : retriesLeft(retries) {}

    void progress(NetRequest& request, std::int64_t, std::int64_t) override {
        // The two counts are equal only until an attempt's first progress call, so each attempt is
        // noted once. In the second attempt both start at 1, then attemptsSeen becomes 2 and later
        // calls add nothing until finished is called.
        if (attemptsSeen == finishedCalls) {
            seenDuringAttempts.emplace_back(request.result.state, request.result.httpCode);
            ++attemptsSeen;
        }
    }

    FinishAction finished(NetRequest&) override {
        ++finishedCalls;
        // Built with 3, it answers Retry three times and finalizes on the fourth call.
        if (retriesLeft > 0) {
            --retriesLeft;
            return FinishAction::Retry;
        }
        return FinishAction::Finalize;
    }
};

}  // namespace

TEST_F(NetQueueFlow, NeverRunsMoreThanSixTransfersAtOnce) {
    auto gate = service.serveGated("/held", "body");
    NetQueue queue(trusting(service));
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 10; ++i) {
        requests.push_back(requestWithBuffer(service.httpUrl("/held")));
        done.push_back(requests.back()->getFuture());
        queue.enqueue(requests.back());
    }
    ASSERT_TRUE(gate->waitForInFlight(6));
    // The other four of the ten must still be waiting in the queue.
    EXPECT_EQ(gate->arrived(), 6);
    // Answers are let go one by one, so the queue has to refill a single freed place again and
    // again; the peak checked below covers all of these steps.
    for (int i = 0; i < 10; ++i) {
        gate->release(1);
        ASSERT_TRUE(gate->waitForCompleted(i + 1));
    }
    for (auto& future : done) {
        ASSERT_TRUE(finishes(future));
    }
    EXPECT_EQ(gate->maxInFlight(), 6);
    for (const auto& request : requests) {
        EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
        EXPECT_EQ(bufferOf(*request), "body");
    }
}

TEST_F(NetQueueFlow, TheLimitIsASetting) {
    auto gate = service.serveGated("/held", "body");
    NetQueueSettings settings = trusting(service);
    settings.maxRunning = 2;
    NetQueue queue(settings);
    std::vector<std::future<void>> done;
    for (int i = 0; i < 4; ++i) {
        auto request = requestWithBuffer(service.httpUrl("/held"));
        done.push_back(request->getFuture());
        queue.enqueue(request);
    }
    ASSERT_TRUE(gate->waitForInFlight(2));
    gate->open();
    for (auto& future : done) {
        ASSERT_TRUE(finishes(future));
    }
    // Equality checks both sides: the limit was reached and, with four requests queued, not
    // passed.
    EXPECT_EQ(gate->maxInFlight(), 2);
}

TEST_F(NetQueueFlow, ARequestQueuedWhileATransferIsHeldStartsAtOnce) {
    // With no timer of the library due and a pass that could wait for an hour,
    // only the enqueue itself can wake a worker that waits on the held transfer.
    auto gate = service.serveGated("/held", "late");
    service.serveBytes("/quick", "quick");
    NetQueueSettings settings = trusting(service);
    settings.lowSpeedLimitBytesPerSecond = 0;
    settings.waitPerPassMs = 3600 * 1000;
    NetQueue queue(settings);
    auto held = requestWithBuffer(service.httpUrl("/held"));
    auto heldDone = held->getFuture();
    queue.enqueue(held);
    ASSERT_TRUE(gate->waitForInFlight(1));
    auto quick = requestWithBuffer(service.httpUrl("/quick"));
    runToEnd(queue, quick);
    EXPECT_EQ(bufferOf(*quick), "quick");
    // The held transfer has not moved, so it cannot have been what woke the worker for the quick
    // one.
    EXPECT_EQ(gate->completed(), 0);

    gate->open();
    ASSERT_TRUE(finishes(heldDone));
    EXPECT_EQ(bufferOf(*held), "late");
}

TEST_F(NetQueueFlow, RequestsQueuedTogetherStartTogether) {
    // Every pass would wait an hour for activity: six held requests all reach the
    // server only when one pass starts as many as the limit allows.
    auto gate = service.serveGated("/held", "body");
    NetQueueSettings settings = trusting(service);
    settings.lowSpeedLimitBytesPerSecond = 0;
    settings.waitPerPassMs = 3600 * 1000;
    NetQueue queue(settings);
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(requestWithBuffer(service.httpUrl("/held")));
        done.push_back(requests.back()->getFuture());
        queue.enqueue(requests.back());
    }
    // Checked while the gate is still shut: no transfer can have ended and so given the worker a
    // reason for another pass.
    ASSERT_TRUE(gate->waitForInFlight(6));
    gate->open();
    for (auto& future : done) {
        ASSERT_TRUE(finishes(future));
    }
}

TEST_F(NetQueueFlow, RetriedRequestsStartNewAndRunAfterWhatWasPending) {
    // The first attempt is held until the other two are queued behind it.
    auto gate = service.serveGated("/retry", "r");
    service.serveBytes("/second", "2");
    service.serveBytes("/third", "3");
    NetQueueSettings settings = trusting(service);
    // With a single place, the order in which the service sees the requests is the order in which
    // the queue picks them.
    settings.maxRunning = 1;
    NetQueue queue(settings);

    auto retrying = std::make_shared<RetryingHandler>(3);
    auto first = std::make_shared<NetRequest>(service.httpUrl("/retry"));
    first->setHandler(retrying);
    auto second = requestWithBuffer(service.httpUrl("/second"));
    auto third = requestWithBuffer(service.httpUrl("/third"));
    auto firstDone = first->getFuture();
    auto thirdDone = third->getFuture();
    queue.enqueue(first);
    queue.enqueue(second);
    queue.enqueue(third);
    ASSERT_TRUE(gate->waitForInFlight(1));
    // The gate stays open from here on, so the retries of the same path are answered too.
    gate->open();
    ASSERT_TRUE(finishes(firstDone));
    ASSERT_TRUE(finishes(thirdDone));

    EXPECT_EQ(retrying->finishedCalls, 4);
    // One handler serves all attempts and its buffer is not emptied between them: four bodies of
    // "r" add up.
    EXPECT_EQ(retrying->buffer, "rrrr");
    ASSERT_EQ(retrying->seenDuringAttempts.size(), 4u);
    // Each attempt must begin with a fresh result; a state or code left over from the attempt
    // before would show up here.
    for (const auto& [state, httpCode] : retrying->seenDuringAttempts) {
        EXPECT_EQ(state, NetRequest::State::New);
        EXPECT_EQ(httpCode, -100);
    }
    EXPECT_EQ(first->result.state, NetRequest::State::Succeeded);

    std::vector<std::string> order;
    for (const auto& request : service.requests()) {
        order.push_back(request.path);
    }
    // The first attempt runs alone while the other two wait. Its retry goes behind them, and once
    // they are done nothing else is pending, so the remaining retries follow one another.
    std::vector<std::string> expected = {"/retry", "/second", "/third",
                                         "/retry", "/retry",  "/retry"};
    EXPECT_EQ(order, expected);
}

TEST_F(NetQueueFlow, AbortStopsARunningTransfer) {
    auto gate = service.serveGated("/held", "never seen");
    NetQueue queue(trusting(service));
    auto request = std::make_shared<NetRequest>(service.httpUrl("/held"));
    auto outcome = recordOutcome(*request);
    auto done = request->getFuture();
    queue.enqueue(request);
    ASSERT_TRUE(gate->waitForInFlight(1));
    // Set from the test's thread while the worker has the transfer running.
    request->abort = 1;
    ASSERT_TRUE(finishes(done));
    // The attempt's own end and the request's final state are different things: the handler side
    // sees Aborted, the finished request says Failed.
    EXPECT_EQ(outcome->attemptState, NetRequest::State::Aborted);
    EXPECT_EQ(request->result.state, NetRequest::State::Failed);
    EXPECT_EQ(outcome->buffer, "");
    // Opened only after the checks, so an answer from the service cannot have been what ended the
    // transfer.
    gate->open();
}

TEST_F(NetQueueFlow, SlowAndOverlongTransfersTimeOut) {
    service.serveTrickle("/slow", 1 << 20, 1, std::chrono::milliseconds(50));
    auto gate = service.serveGated("/held", "late");
    NetQueueSettings settings = trusting(service);
    settings.lowSpeedLimitBytesPerSecond = 1000;
    settings.lowSpeedTimeSeconds = 1;
    NetQueue queue(settings);

    auto slow = std::make_shared<NetRequest>(service.httpUrl("/slow"));
    auto slowOutcome = recordOutcome(*slow);
    auto overlong = std::make_shared<NetRequest>(service.httpsUrl("/held"));
    auto overlongOutcome = recordOutcome(*overlong);
    // Shorter than the low-speed window of one second, so the request's own limit is what ends
    // this transfer.
    overlong->timeoutMs = 300;
    runToEnd(queue, slow);
    runToEnd(queue, overlong);
    gate->open();

    EXPECT_EQ(slowOutcome->attemptState, NetRequest::State::TimedOut);
    // Part of the body had arrived, so the transfer was ended for its speed and not for want of an
    // answer.
    EXPECT_FALSE(slowOutcome->buffer.empty());
    EXPECT_EQ(overlongOutcome->attemptState, NetRequest::State::TimedOut);
    EXPECT_FALSE(overlong->result.errorText.empty());
    EXPECT_EQ(overlong->result.state, NetRequest::State::Failed);
}

// Retries a timed-out attempt until it has made the given number of attempts.
struct RetryingAfterTimeout : DownloadToStringBufferHandler {
    explicit RetryingAfterTimeout(int attempts) : attemptsLeft(attempts) {}
    std::vector<NetRequest::State> states;
    int attemptsLeft;
    FinishAction finished(NetRequest& request) override {
        states.push_back(request.result.state);
        // Counts down before comparing: from 3 it goes to 2 and 1, which retry, and then to 0,
        // which fails, making three attempts.
        return --attemptsLeft > 0 ? FinishAction::Retry : FinishAction::Fail;
    }
};

TEST_F(NetQueueFlow, AServerThatAcceptsAndNeverAnswersEndsEachAttemptAtTheConnectLimit) {
    vantor::test::SilentListener silent;
    NetQueueSettings settings = trusting(service);
    settings.connectTimeoutMs = 300;
    NetQueue queue(settings);
    // The address has to be https: libcurl's connect limit covers the TLS handshake, so it still
    // applies after the listener has accepted the connection.
    auto request = std::make_shared<NetRequest>(silent.httpsUrl("/file"));
    auto handler = std::make_shared<RetryingAfterTimeout>(3);
    request->setHandler(handler);
    // The library's own limit is five minutes an attempt: far beyond the wait.
    runToEnd(queue, request);

    // Each attempt connected, then waited for the handshake.
    EXPECT_TRUE(silent.waitForAccepted(3));
    // The wait shows that three connections came, the exact count that there was no fourth.
    EXPECT_EQ(silent.accepted(), 3);
    EXPECT_EQ(handler->states, (std::vector<NetRequest::State>(3, NetRequest::State::TimedOut)));
    EXPECT_NE(request->result.errorText.find("timeout"), std::string::npos)
        << request->result.errorText;
    EXPECT_EQ(request->result.state, NetRequest::State::Failed);
}

TEST(NetQueueSettings, TransfersConnectWithinFifteenSecondsByDefault) {
    EXPECT_EQ(NetQueueSettings{}.connectTimeoutMs, 15000);
}

TEST_F(NetQueueFlow, ShutdownCompletesEverythingAlreadyQueued) {
    service.serveBytes("/file", "x");
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    auto retrying = std::make_shared<RetryingHandler>(2);
    {
        // Leaving this block destroys the queue, and its destructor must not return before all
        // that was queued, retries included, has ended.
        NetQueue queue(trusting(service));
        for (int i = 0; i < 20; ++i) {
            requests.push_back(requestWithBuffer(service.httpUrl("/file")));
        }
        requests.front()->setHandler(retrying);
        for (const auto& request : requests) {
            done.push_back(request->getFuture());
            queue.enqueue(request);
        }
    }
    for (auto& future : done) {
        // A wait of zero seconds gives no extra time: the futures must be ready already.
        EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    }
    for (const auto& request : requests) {
        EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
    }
    EXPECT_EQ(retrying->finishedCalls, 3);
    // Twenty requests and the two retries of the first one make 22.
    EXPECT_EQ(service.requestCount("/file"), 22u);
}

TEST_F(NetQueueFlow, HandlersMayEnqueueFromTheWorkerThread) {
    service.serveBytes("/a", "a");
    service.serveBytes("/b", "b");
    auto follow = requestWithBuffer(service.httpUrl("/b"));
    auto followDone = follow->getFuture();
    {
        NetQueue queue(trusting(service));
        struct Chaining : DownloadToStringBufferHandler {
            NetQueue* queue;
            std::shared_ptr<NetRequest> next;
            FinishAction finished(NetRequest& request) override {
                // Called on the worker, possibly while the queue is already being destroyed, since
                // the test leaves the block right after enqueueing the first request.
                queue->enqueue(next);
                return NetHandler::finished(request);
            }
        };
        auto chaining = std::make_shared<Chaining>();
        // A plain pointer is enough, because finished is called before the queue's destructor
        // returns.
        chaining->queue = &queue;
        chaining->next = follow;
        auto first = std::make_shared<NetRequest>(service.httpUrl("/a"));
        first->setHandler(chaining);
        queue.enqueue(first);
    }
    // The follow-up was queued by a handler, yet it too must be complete when the queue is gone.
    ASSERT_EQ(followDone.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(bufferOf(*follow), "b");
}
