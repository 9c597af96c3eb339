/*
 * Checks how a thread pool orders, runs and gives up its tasks. The ordering tests first block the
 * workers: occupyWorkers submits one task per Gate and waits on a Countdown until all of them have
 * started, so that tasks submitted afterwards have to queue. Opening a gate frees one worker,
 * which then works through the queue. The other tests follow results, exceptions and broken
 * promises through the returned futures, or destroy the pool with work queued or from inside one
 * of its own tasks.
 */
#include "common/src/utils/threadpool/Executer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Holds every worker busy until released.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate makes a late caller return at once: open_ stays true, so an opening that
        // came before the wait is not missed.
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard guard(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Counts down to zero; a mutex and condition variable rather than std::latch,
// whose wait loses wake-ups in the MinGW runtime.
class Countdown {
public:
    explicit Countdown(int count) : count_(count) {}
    void countDown() {
        {
            std::lock_guard guard(mutex_);
            --count_;
        }
        reached_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        reached_.wait(lock, [this] { return count_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_;
    int count_;
};

// Occupies one worker per gate until that gate opens; returns once all are busy.
template <std::size_t N>
void occupyWorkers(threadpool::Executer& pool, Gate (&gates)[N]) {
    Countdown busy(N);
    for (Gate& gate : gates) {
        pool.submit(
            [&busy, &gate] {
                busy.countDown();
                gate.wait();
            },
            0);
    }
    // Without this wait a worker could still be idle when the caller submits its next task, and
    // would start it out of order.
    busy.wait();
}

TEST(Executer, QueuedTasksStartSmallestPriorityFirst) {
    std::mutex mutex;
    std::vector<int> started;
    Gate gates[4];
    // Declared after the gates and the vector its tasks refer to, so the pool is destroyed first.
    threadpool::Executer pool("order", 4);
    occupyWorkers(pool, gates);
    std::vector<std::future<int>> results;
    for (int priority = 10; priority >= 1; --priority) {
        results.push_back(pool.submit(
            [&, priority] {
                std::lock_guard guard(mutex);
                started.push_back(priority);
                return priority * 2;
            },
            priority));
    }
    // One worker comes free and takes the queue in priority order.
    gates[0].open();
    for (int i = 0; i < 10; ++i) {
        // results[0] belongs to priority 10 and gives 20, results[9] to priority 1 and gives 2.
        // Once the last get() returns, every task has made its entry, so started can be read
        // without the mutex.
        EXPECT_EQ(results[i].get(), (10 - i) * 2);
    }
    EXPECT_THAT(started, ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
    for (Gate& gate : gates) {
        // The other three workers are still blocked, and the pool's destructor could not finish
        // while they are. Opening gates[0] again changes nothing.
        gate.open();
    }
}

TEST(Executer, SingleWorkerRunsStrictlyByPriority) {
    std::vector<std::int64_t> order;
    Gate gate[1];
    {
        threadpool::Executer pool("single", 1);
        occupyWorkers(pool, gate);
        for (std::int64_t priority :
             {std::int64_t{5}, std::int64_t{-3}, std::int64_t{100}, std::int64_t{0},
              std::int64_t{7}, INT64_MIN, std::int64_t{2}}) {
            pool.submit([&order, priority] { order.push_back(priority); }, priority);
        }
        // The block ends right after this, and the pool's destructor runs the queue to its end
        // before order is read.
        gate[0].open();
    }
    EXPECT_THAT(order, ::testing::ElementsAre(INT64_MIN, -3, 0, 2, 5, 7, 100));
}

TEST(Executer, ExceptionsReachTheFutureAndThePoolKeepsRunning) {
    threadpool::Executer pool("throwing", 2);
    auto failed = pool.submit([]() -> int { throw std::runtime_error("disk gone"); }, 1);
    auto odd = pool.submit([]() -> int { throw 42; }, 1);
    EXPECT_THROW(
        {
            try {
                failed.get();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "disk gone");
                // Thrown again so that EXPECT_THROW sees the exception whose text was just
                // checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(odd.get(), int);
    EXPECT_EQ(pool.submit([] { return std::string("still here"); }, 1).get(), "still here");
}

TEST(Executer, DestructionRunsEveryQueuedTask) {
    std::atomic<int> ran{0};
    std::vector<std::future<void>> futures;
    {
        threadpool::Executer pool("drain", 3);
        for (int i = 0; i < 200; ++i) {
            futures.push_back(pool.submit([&] { ++ran; }, i % 7));
        }
    }
    // Read before any future is waited on, so the destructor alone must have seen to all 200
    // tasks.
    EXPECT_EQ(ran.load(), 200);
    for (auto& future : futures) {
        EXPECT_NO_THROW(future.get());
    }
}

TEST(Executer, PoolWithoutWorkersBreaksItsPromises) {
    std::future<int> future;
    {
        threadpool::Executer pool("empty", 0);
        future = pool.submit([] { return 1; }, 0);
    }
    try {
        // No worker ever took the task, so its promise went away unfulfilled with the pool; get()
        // must throw here, not block.
        future.get();
        FAIL() << "expected a broken promise";
    } catch (const std::future_error& error) {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
}

TEST(Executer, TasksMaySubmitToTheirOwnPool) {
    threadpool::Executer pool("nested", 2);
    auto outer = pool.submit([&pool] { return pool.submit([] { return 7; }, 0); }, 0);
    // The outer task returns the inner future without waiting for it, hence the two calls to
    // get().
    EXPECT_EQ(outer.get().get(), 7);
}

TEST(Executer, DestroyedFromItsOwnWorkerLetsThatWorkerGo) {
    // A raw pointer, since the task below deletes the pool itself.
    auto* pool = new threadpool::Executer("self", 3);
    std::promise<void> destroyed;
    auto done = destroyed.get_future();
    pool->submit(
        [pool, &destroyed] {
            delete pool;
            destroyed.set_value();
        },
        0);
    // The time limit turns a destructor that waits for its own thread into a failed expectation.
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
