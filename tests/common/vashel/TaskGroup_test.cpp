/*
 * Checks that a task group starts queued work by priority, returns results in the order of adding,
 * passes on a task's exception and names its threads.
 */
#include "common/src/vashel/TaskGroup.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <latch>
#include <stdexcept>

namespace {

TEST(TaskGroup, CollectsInAddOrderAndRunsSmallestPriorityFirst) {
    // Declared before the group, so that they outlive the workers using them.
    std::vector<int> started;
    std::mutex startedLock;
    std::latch release(1);
    threadpool::TaskGroup<int> group("order", 1);
    // Holds the only worker until every task is queued.
    group.add(
        [&] {
            release.wait();
            return -1;
        },
        0);
    // Priorities fall from 10 to 1 while adding, so the starting order must be the reverse of the
    // result order.
    for (int i = 10; i >= 1; --i) {
        group.add(
            [&, i] {
                const std::lock_guard<std::mutex> guard(startedLock);
                started.push_back(i);
                return i;
            },
            i);
    }
    release.count_down();
    const std::vector<int> results = group.collect();
    EXPECT_EQ(results, (std::vector<int>{-1, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(TaskGroup, AFailureIsRaisedAgainWhenCollected) {
    threadpool::TaskGroup<int> group("fail", 4);
    group.add([] { return 1; }, 0);
    group.add([]() -> int { throw std::runtime_error("task failed"); }, 0);
    EXPECT_THROW(group.collect(), std::runtime_error);
    // The group can be used again after a failure, and the earlier result 1 does not reappear.
    group.add([] { return 2; }, 0);
    EXPECT_EQ(group.collect(), std::vector<int>{2});
}

TEST(TaskGroup, WorkersAreNamedAfterThePool) {
    threadpool::TaskGroup<std::string> group("ab", 2);
    group.add(
        [] {
            // Linux limits thread names to 15 characters and a zero byte; "threadpool_ab_" takes
            // 14, so only this beginning is compared.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            return std::string(name);
        },
        0);
    const std::string name = group.collect().at(0);
    EXPECT_EQ(name.rfind("threadpool_ab_", 0), 0u) << name;
}

}  // namespace
