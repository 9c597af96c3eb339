/*
 * Checks a queue that several threads share and that hands out its heaviest item first, singly
 * through take() or in groups through takeSome(). Producers fill it with add() and end with
 * close(); consumers loop until a take reports that the queue is closed and empty. Tests that look
 * at the order close the queue before taking, so that the loop ends on a single thread.
 */
#include "common/src/vashel/LargestFirstQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Queue = vashel::LargestFirstQueue<std::string>;

TEST(LargestFirstQueue, HandsOutTheHeaviestQueuedItemFirst) {
    Queue queue;
    std::vector<Queue::Weighted> batch = {{5, "five"}, {1, "one"}, {9, "nine"}};
    queue.add(batch);
    // add() leaves the caller's batch empty, which lets the concurrent test below refill the same
    // vector.
    EXPECT_TRUE(batch.empty());
    std::vector<Queue::Weighted> later = {{7, "seven"}, {0, "empty"}};
    queue.add(later);
    queue.close();
    std::vector<std::string> taken;
    while (std::optional<std::string> item = queue.take()) {
        taken.push_back(*item);
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"nine", "seven", "five", "one", "empty"}));
    EXPECT_EQ(queue.take(), std::nullopt);
}

TEST(LargestFirstQueue, SeveralLightItemsAreTakenAtOnceAndAHeavyOneAlone) {
    struct Case {
        std::size_t maxItems;
        std::uint64_t maxWeight;
        std::vector<std::vector<std::string>> takes;
    };
    // By weight the items are heavy 500, b 20, c 10 and d 5. With a limit of 100, heavy exceeds it
    // and still goes out, but alone; b, c and d together weigh 35 and fit. A limit of 1000 holds
    // all 535, and a limit of 0 still lets one item through per take, so no item can get stuck.
    const std::vector<Case> cases = {
        {8, 100, {{"heavy"}, {"b", "c", "d"}}},
        {2, 100, {{"heavy"}, {"b", "c"}, {"d"}}},
        {8, 1000, {{"heavy", "b", "c", "d"}}},
        {8, 0, {{"heavy"}, {"b"}, {"c"}, {"d"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxItems);
        Queue queue;
        std::vector<Queue::Weighted> batch = {{10, "c"}, {500, "heavy"}, {5, "d"}, {20, "b"}};
        queue.add(batch);
        queue.close();
        std::vector<std::vector<std::string>> takes;
        std::vector<std::string> taken;
        while (queue.takeSome(taken, c.maxItems, c.maxWeight)) {
            takes.push_back(taken);
            // takeSome() appends to the vector, so it is emptied between takes.
            taken.clear();
        }
        EXPECT_EQ(takes, c.takes);
    }
}

TEST(LargestFirstQueue, EveryItemReachesExactlyOneConsumer) {
    Queue queue;
    std::mutex lock;
    std::vector<std::string> taken;
    std::vector<std::thread> consumers;
    for (int i = 0; i < 8; ++i) {
        // Half the consumers take one at a time, half several.
        consumers.emplace_back([&, several = i % 2 == 0] {
            std::vector<std::string> mine;
            if (several) {
                while (queue.takeSome(mine, 4, 150)) {
                }
            } else {
                while (std::optional<std::string> item = queue.take()) {
                    mine.push_back(std::move(*item));
                }
            }
            const std::lock_guard<std::mutex> guard(lock);
            taken.insert(taken.end(), mine.begin(), mine.end());
        });
    }
    // Batches of every size, some while consumers wait on an empty queue.
    std::vector<std::string> added;
    std::vector<Queue::Weighted> batch;
    for (int i = 0; i < 5000; ++i) {
        added.push_back("item" + std::to_string(i));
        batch.push_back({static_cast<std::uint64_t>(i % 97), added.back()});
        // The divisor runs from 1 to 13, which makes the batches uneven: item0 goes alone, items 1
        // to 13 go together, then item14 alone.
        if (i % (1 + i % 13) == 0) {
            queue.add(batch);
        }
    }
    // Hands over what the last round of the loop may have left in the batch.
    queue.add(batch);
    // Must come before the joins, as the consumers' loops end only once the queue is closed.
    queue.close();
    for (std::thread& consumer : consumers) {
        consumer.join();
    }
    std::sort(added.begin(), added.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, added);
}

TEST(LargestFirstQueue, AWaitingConsumerLeavesWhenTheQueueCloses) {
    Queue queue;
    // Starts with a value, so that the empty result at the end must have come from take(). The
    // consumer may reach take() before or after close(); both orders have to end the same way.
    std::optional<std::string> got = "unset";
    std::thread consumer([&] { got = queue.take(); });
    queue.close();
    consumer.join();
    EXPECT_EQ(got, std::nullopt);
}

}  // namespace
