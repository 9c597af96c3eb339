/*
 * Checks the task threads' promises: each task runs on the thread it was posted to, in posting
 * order or by due time, and stopping releases what is still queued. The test thread acts as the UI
 * thread, so UI tasks run only while a test pumps the main context. Tests count finished tasks in
 * an atomic and pump until the expected number is reached. Tasks capture locals by reference, so a
 * test must wait for them before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"

namespace {

// Runs the task threads for one test; the test thread is the UI thread.
class TaskRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { cef_layer::TaskRuntime::start(); }
    void TearDown() override { cef_layer::TaskRuntime::stop(); }

    void runUntil(const std::function<bool()>& done) { cef_layer::runMainContextUntil(done); }
};

// Order is promised within one thread only. Entries of the three threads may mix in the list, so
// each thread's entries are picked out and must count from 0 to 49.
TEST_F(TaskRuntimeTest, TasksRunOnTheirThreadInPostingOrder) {
    std::mutex mutex;
    std::vector<std::string> seen;
    std::atomic<int> finished{0};
    for (CefThreadId thread : {TID_UI, TID_IO, TID_FILE}) {
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(CefPostTask(thread, [&, thread, i] {
                EXPECT_TRUE(CefCurrentlyOn(thread));
                std::lock_guard lock(mutex);
                seen.push_back(std::to_string(thread) + ":" + std::to_string(i));
                // Raised after the entry is stored, so a count of 150 means that the list is
                // complete.
                ++finished;
            }));
        }
    }
    runUntil([&] { return finished == 150; });
    // The loop numbers stand for the thread ids, which must therefore be 0, 1 and 2.
    for (int thread = 0; thread < 3; ++thread) {
        int expected = 0;
        for (const auto& entry : seen) {
            if (entry.rfind(std::to_string(thread) + ":", 0) == 0) {
                EXPECT_EQ(entry, std::to_string(thread) + ":" + std::to_string(expected));
                ++expected;
            }
        }
        EXPECT_EQ(expected, 50);
    }
}

TEST_F(TaskRuntimeTest, DelayedTasksRunByDueTimeThenPostingOrder) {
    // Due times count from each post, so the expected order holds only when
    // the four posts come close together; a round that the machine stalled
    // for longer than the gap between the delays is made again.
    constexpr auto kClose = std::chrono::milliseconds(150);
    for (CefThreadId thread : {TID_UI, TID_IO}) {
        std::vector<int> order;
        bool close = false;
        for (int round = 0; round < 20 && !close; ++round) {
            std::mutex mutex;
            order.clear();
            std::atomic<int> finished{0};
            // The value is copied into the task, while the list, mutex and counter are shared by
            // reference.
            auto record = [&](int value) {
                return [&, value] {
                    std::lock_guard lock(mutex);
                    order.push_back(value);
                    ++finished;
                };
            };
            const auto start = std::chrono::steady_clock::now();
            // Posted as 3, 1, 2, 0 and expected as 0, 1, 2, 3: the undelayed task first, the two
            // equal delays in posting order, the longest delay last.
            CefPostDelayedTask(thread, record(3), 1000);
            CefPostDelayedTask(thread, record(1), 200);
            CefPostDelayedTask(thread, record(2), 200);
            CefPostTask(thread, record(0));
            close = std::chrono::steady_clock::now() - start < kClose;
            // Even a stalled round waits for all four tasks, because they refer to this round's
            // mutex and counter.
            runUntil([&] { return finished == 4; });
        }
        ASSERT_TRUE(close) << "the posts never came close together";
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3})) << "thread " << thread;
    }
}

TEST_F(TaskRuntimeTest, PostsFromOtherThreadsReachTheUiThread) {
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            EXPECT_FALSE(CefCurrentlyOn(TID_UI));
            for (int i = 0; i < 100; ++i) {
                CefPostTask(TID_UI, [&] {
                    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
                    ++ran;
                });
            }
        });
    }
    for (auto& poster : posters) {
        // Joining does not pump the UI thread, so the posts must succeed without waiting for their
        // tasks. The 400 tasks then run in the loop below.
        poster.join();
    }
    runUntil([&] { return ran == 400; });
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_FALSE(CefCurrentlyOn(TID_IO));
}

// No fixture starts the runtime here. The refused task held the only other reference to the token,
// so an expired watch proves that it was destroyed and not kept. With the runtime stopped, even
// the test thread does not count as the UI thread.
TEST(TaskPosting, RefusedWhileNotRunningAndTaskIsReleased) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    EXPECT_FALSE(CefPostTask(TID_IO, [token] {}));
    token.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(CefCurrentlyOn(TID_UI));
}

TEST(TaskPosting, StopDropsQueuedTasksAndStartWorksAgain) {
    cef_layer::TaskRuntime::start();
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    // The minute's delay keeps the task from coming due before the stop.
    EXPECT_TRUE(CefPostDelayedTask(
        TID_FILE, [token] { FAIL() << "ran after stop"; }, 60000));
    // From here the queued task holds the last reference, so the token's end shows that stop
    // released the task.
    token.reset();
    cef_layer::TaskRuntime::stop();
    EXPECT_TRUE(watch.expired());

    cef_layer::TaskRuntime::start();
    std::atomic<bool> ran{false};
    CefPostTask(TID_FILE, [&] { ran = true; });
    cef_layer::runMainContextUntil([&] { return ran.load(); });
    cef_layer::TaskRuntime::stop();
}

}  // namespace
