/*
 * Keeps tasks in a map keyed by due time and a running number, so the first entry is the next to
 * run. Pushing, taking and waiting meet under one mutex, and neither a task nor the wakeup is
 * called while it is held. A closed queue refuses pushes until reopen; close also forgets the
 * wakeup, so an owner that relies on it must set it again.
 */
#include "launcher/cef_ui/layer/TaskQueue.h"

namespace cef_layer {

bool TaskQueue::push(Task task, std::chrono::milliseconds delay) {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            // The task is released on return, outside the lock: its captures
            // may post again from their destructors.
            return false;
        }
        if (delay.count() < 0) {
            delay = std::chrono::milliseconds(0);
        }
        // The number keeps equal due times apart: tasks due at the same moment with numbers 7 and
        // 8 are two keys, and 7 comes out first.
        tasks_.emplace(std::make_pair(Clock::now() + delay, sequence_++), std::move(task));
        wakeup = wakeup_;
    }
    changed_.notify_all();
    if (wakeup) {
        wakeup();
    }
    return true;
}

std::deque<TaskQueue::Task> TaskQueue::takeDueLocked(Clock::time_point now) {
    std::deque<Task> due;
    while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
        due.push_back(std::move(tasks_.begin()->second));
        tasks_.erase(tasks_.begin());
    }
    return due;
}

std::deque<TaskQueue::Task> TaskQueue::takeDue() {
    std::lock_guard lock(mutex_);
    return takeDueLocked(Clock::now());
}

std::optional<TaskQueue::Clock::duration> TaskQueue::timeUntilNext() const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
        return std::nullopt;
    }
    auto wait = tasks_.begin()->first.first - Clock::now();
    return wait < Clock::duration::zero() ? Clock::duration::zero() : wait;
}

bool TaskQueue::waitForDue() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked at before the tasks, so a closed queue ends the wait even when due tasks are
        // still queued.
        if (closed_) {
            return false;
        }
        if (tasks_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto due = tasks_.begin()->first.first;
        if (due <= Clock::now()) {
            return true;
        }
        changed_.wait_until(lock, due);
    }
}

void TaskQueue::close(bool drop) {
    // Declared outside the locked block, so the tasks die after the mutex is free and their
    // destructors may push.
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (drop) {
            dropped.swap(tasks_);
        }
        wakeup_ = nullptr;
    }
    changed_.notify_all();
}

void TaskQueue::dropAll() {
    std::map<std::pair<Clock::time_point, std::uint64_t>, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
    }
}

void TaskQueue::reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
}

void TaskQueue::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

}  // namespace cef_layer
