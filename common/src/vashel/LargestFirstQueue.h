#pragma once
// Work items handed out largest first, so that the biggest pieces of work
// start early and the workers that share the queue finish close together.
// One producer adds items and closes the queue after the last one; any number
// of consumer threads take from it. The queue owns the items it holds.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace vashel {

template <typename Item>
class LargestFirstQueue {
public:
    struct Weighted {
        std::uint64_t weight;
        Item item;
    };

    // Adds a batch at once and empties it: a producer that finds items
    // faster than the consumers take them pays one lock, and at most one
    // round of wake-ups, per batch instead of per item.
    void add(std::vector<Weighted>& batch) {
        if (batch.empty()) {
            return;
        }
        bool wake = false;
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            for (Weighted& added : batch) {
                slots_.push_back(std::move(added.item));
                order_.push(Slot{added.weight, slots_.size() - 1 + dropped_});
            }
            wake = waiting_ > 0;
        }
        batch.clear();
        // Busy consumers find the items on their next take(); only waiting
        // ones need the system call of a wake-up.
        if (wake) {
            ready_.notify_all();
        }
    }

    // No more items will be added; consumers still take the queued ones.
    void close() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    // The heaviest queued item, waiting while the queue is empty and open;
    // nullopt once it is empty and closed.
    std::optional<Item> take() {
        std::vector<Item> one;
        if (!takeSome(one, 1, 0)) {
            return std::nullopt;
        }
        return std::move(one.front());
    }

    // Appends the heaviest queued items to `out`, heaviest first: at least
    // one, then more while fewer than maxItems are taken and their weight
    // stays below maxWeight, so that a consumer of light items takes the lock
    // once for several. Waits like take(); false once empty and closed.
    bool takeSome(std::vector<Item>& out, std::size_t maxItems, std::uint64_t maxWeight) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (order_.empty() && !closed_) {
            ++waiting_;
            ready_.wait(lock, [this] { return !order_.empty() || closed_; });
            --waiting_;
        }
        if (order_.empty()) {
            return false;
        }
        std::size_t count = 0;
        std::uint64_t weight = 0;
        do {
            weight += order_.top().weight;
            out.push_back(std::move(slots_[order_.top().index - dropped_]));
            order_.pop();
            ++count;
        } while (!order_.empty() && count < maxItems && weight + order_.top().weight <= maxWeight);
        dropTakenSlots();
        return true;
    }

private:
    // The heap orders small records; the items stay where they were added.
    struct Slot {
        std::uint64_t weight;
        std::size_t index;  // counted from the first item ever added
        bool operator<(const Slot& other) const { return weight < other.weight; }
    };

    // Once every item has been taken the storage is released; until then
    // taken items are moved-from husks, so that indices stay valid.
    void dropTakenSlots() {
        if (order_.empty()) {
            dropped_ += slots_.size();
            slots_.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> slots_;
    std::size_t dropped_ = 0;
    std::priority_queue<Slot> order_;
    int waiting_ = 0;
    bool closed_ = false;
};

}  // namespace vashel
