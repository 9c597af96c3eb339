#include "launcher/core/game/controller/WriterPreferringMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(WriterPreferringMutex, AWaitingWriterKeepsNewReadersOut) {
    WriterPreferringMutex lock;
    lock.lock_shared();
    std::atomic<bool> writerIn{false};
    std::atomic<bool> lateReaderIn{false};
    std::thread writer([&] {
        std::unique_lock exclusive(lock);
        writerIn = true;
        // The late reader must not have overtaken us.
        EXPECT_FALSE(lateReaderIn.load());
    });
    ASSERT_TRUE(eventually([&] { return lock.waitingWriters() == 1; }));
    std::thread lateReader([&] {
        std::shared_lock shared(lock);
        lateReaderIn = true;
        EXPECT_TRUE(writerIn.load());
    });
    // A reader-preferring lock would let the late reader share the first
    // reader's hold while the writer waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(lateReaderIn.load());
    lock.unlock_shared();
    writer.join();
    lateReader.join();
    EXPECT_TRUE(lateReaderIn);
}

TEST(WriterPreferringMutex, ReadersShareAndWritersExclude) {
    WriterPreferringMutex lock;
    {
        // Readers share while no writer waits. (With a writer waiting, a
        // second read lock on the same thread would wait behind it for ever:
        // the lock is not recursive.)
        std::shared_lock first(lock);
        std::shared_lock second(lock);
    }
    int value = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                {
                    std::unique_lock exclusive(lock);
                    ++value;
                }
                std::shared_lock shared(lock);
                EXPECT_GE(value, 1);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(value, 4000);
}

}  // namespace
