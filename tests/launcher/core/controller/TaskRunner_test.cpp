/*
 * Exercises the task runner through the futures it hands out. Results and exceptions come back
 * through run() and then(), blocked tasks do not hold up later ones, and shutdown() turns new work
 * into a future that throws. Promises serve as gates, so the order of events does not depend on
 * sleeps.
 */
#include "launcher/core/controller/TaskRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using controller::TaskRunner;

TEST(TaskRunnerTest, ResultsAndExceptionsArriveThroughTheFuture) {
    TaskRunner tasks("runner_test");
    EXPECT_EQ(tasks.run([] { return 41 + 1; }).get(), 42);
    auto failing = tasks.run([]() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    auto chained =
        tasks.then(tasks.run([] { return std::string("a"); }),
                   [](std::future<std::string> previous) { return previous.get() + "b"; });
    EXPECT_EQ(chained.get(), "ab");
}

TEST(TaskRunnerTest, TasksWaitingOnLaterTasksNeverStarve) {
    TaskRunner tasks("runner_test");
    constexpr int count = 24;
    std::vector<std::promise<int>> gates(count);
    std::vector<std::future<int>> waiting;
    // All 24 tasks that wait are queued before any that releases them, so a pool limited to 24
    // workers would hang here.
    for (int i = 0; i < count; ++i) {
        waiting.push_back(
            tasks.run([future = gates[i].get_future()]() mutable { return future.get(); }));
    }
    // Every earlier task blocks its worker; the later ones still run.
    std::vector<std::future<void>> releasing;
    for (int i = 0; i < count; ++i) {
        releasing.push_back(tasks.run([&gates, i] { gates[i].set_value(i); }));
    }
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(waiting[i].get(), i);
    }
}

TEST(TaskRunnerTest, ShutdownRefusesNewWorkAndMayRunOnAWorker) {
    auto tasks = std::make_shared<TaskRunner>("runner_test");
    std::promise<void> release;
    auto self = tasks->run([&, future = release.get_future()]() mutable {
        future.wait();
        return tasks->shutdown();  // from its own worker: does not wait for itself
    });
    release.set_value();
    EXPECT_TRUE(self.get());
    EXPECT_FALSE(tasks->accepting());
    // run() itself does not throw after shutdown; the refusal surfaces when the future is read.
    auto refused = tasks->run([] { return 1; });
    EXPECT_THROW(refused.get(), controller::TaskRunnerClosed);
    tasks.reset();
}

}  // namespace
