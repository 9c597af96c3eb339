/*
 * Runs an EventThread through start, stop and restart and checks which thread runs the handlers
 * given to its asio context, and whether they run. Results come back through promises, so a
 * handler that is lost makes a test hang in get() instead of failing an expectation. Tests that
 * compare threads ask for the worker's id through a handler, which needs a started worker.
 */
#include "launcher/core/utils/eventthread/EventThread.h"

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs a handler on the worker and waits until it has run.
std::thread::id workerId(EventThread& events) {
    // Needs a running worker: on a stopped one the handler stays queued and get() blocks.
    std::promise<std::thread::id> id;
    asio::post(events.context(), [&] { id.set_value(std::this_thread::get_id()); });
    return id.get_future().get();
}

TEST(EventThreadTest, StopOnAnIdleThreadReturnsAtOnce) {
    EventThread events;
    events.stop();
    EXPECT_FALSE(events.running());
}

TEST(EventThreadTest, ASecondStartKeepsTheSameWorker) {
    EventThread events;
    events.start();
    const auto first = workerId(events);
    events.start();
    EXPECT_EQ(workerId(events), first);
    EXPECT_NE(first, std::this_thread::get_id());
}

TEST(EventThreadTest, ATimerSetBeforeStartFiresOnceTheWorkerRuns) {
    EventThread events;
    std::promise<std::thread::id> fired;
    asio::steady_timer timer(events.context(), 1ms);
    timer.async_wait([&](const asio::error_code& error) {
        if (!error)
            fired.set_value(std::this_thread::get_id());
    });
    events.start();
    const auto ranOn = fired.get_future().get();
    EXPECT_EQ(ranOn, workerId(events));
}

TEST(EventThreadTest, StopWithAPendingTimerLeavesItsHandlerForTheNextStart) {
    EventThread events;
    events.start();
    std::atomic<int> runs{0};
    std::promise<void> fired;
    // The delay has to outlast the stop() below, or the handler could run first and the count of 0
    // would not hold.
    asio::steady_timer timer(events.context(), 50ms);
    timer.async_wait([&](const asio::error_code&) {
        ++runs;
        fired.set_value();
    });
    events.stop();
    EXPECT_FALSE(events.running());
    EXPECT_EQ(runs.load(), 0);

    // A handler posted while stopped runs after the restart, and the pending
    // timer still fires then.
    std::promise<void> posted;
    asio::post(events.context(), [&] { posted.set_value(); });
    events.start();
    posted.get_future().get();
    fired.get_future().get();
    EXPECT_EQ(runs.load(), 1);
}

TEST(EventThreadTest, AThrowingHandlerLeavesTheWorkerRunning) {
    EventThread events;
    events.start();
    const auto before = workerId(events);
    asio::post(events.context(), [] { throw std::runtime_error("handler failure"); });
    // Getting an answer shows the loop survived the exception; the equal id shows that the worker
    // was not replaced.
    EXPECT_EQ(workerId(events), before);
}

TEST(EventThreadTest, StartRightAfterStopAndStopRightAfterStartDoNotHang) {
    EventThread events;
    for (int round = 0; round < 200; ++round) {
        events.start();
        events.stop();
    }
    EXPECT_FALSE(events.running());
}

TEST(EventThreadTest, StopFromTheWorkerIsRefused) {
    EventThread events;
    events.start();
    std::promise<void> done;
    asio::post(events.context(), [&] {
        events.stop();
        // Set after stop() returns, so a stop() that blocked on its own thread would hang here.
        done.set_value();
    });
    done.get_future().get();
    EXPECT_TRUE(events.running());
}

}  // namespace
