#pragma once
// A queue of due and delayed tasks for one thread. Any thread may push; only
// the thread that owns the queue takes tasks out. Tasks become due by their
// due time and, among equal due times, in pushing order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace cef_layer {

class TaskQueue {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    // Returns false (dropping the task on the caller's thread) once closed.
    bool push(Task task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Moves every task due now, in order, out of the queue.
    std::deque<Task> takeDue();

    // The time until the next delayed task is due; none when there is none;
    // zero when a task is due now.
    std::optional<Clock::duration> timeUntilNext() const;

    // Waits until a task is due or the queue is closed; false when closed.
    bool waitForDue();

    // Refuses further pushes and wakes the waiting thread; with `drop`, also
    // drops what is queued (outside the lock, on the caller's thread).
    void close(bool drop = true);
    // Drops what is queued (after the owning thread has ended).
    void dropAll();
    void reopen();

    // Called (outside the lock) after every successful push, e.g. to wake a
    // main loop.
    void setWakeup(std::function<void()> wakeup);

private:
    std::deque<Task> takeDueLocked(Clock::time_point now);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> tasks_;
    std::uint64_t sequence_ = 0;
    bool closed_ = false;
    std::function<void()> wakeup_;
};

}  // namespace cef_layer
