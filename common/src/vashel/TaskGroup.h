#pragma once
// A named pool of worker threads together with the futures of the tasks added
// to it, collected in the order they were added. The smallest priority runs
// first. add() and collect() belong to the owning thread; tasks run on the
// workers, named "threadpool_<name>_<index>". Destruction runs every queued
// task, then joins the workers.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace threadpool {

void nameCurrentThread(const std::string& name);

template <typename Result>
class TaskGroup {
public:
    TaskGroup(std::string name, int workers) : name_(std::move(name)) {
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this, i] {
                nameCurrentThread("threadpool_" + name_ + "_" + std::to_string(i));
                work();
            });
        }
    }

    ~TaskGroup() {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void add(std::function<Result()> task, std::int64_t priority) {
        std::packaged_task<Result()> packaged(std::move(task));
        futures_.push_back(packaged.get_future());
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            queue_.push(Queued{priority, sequence_++, std::move(packaged)});
            // Busy workers look at the queue before they wait; idle ones are
            // woken for a batch, so that a run of tiny tasks does not pay one
            // wake-up each. collect() wakes everyone for the rest.
            if (idle_ == 0 || queue_.size() < kWakeBatch) {
                return;
            }
        }
        wake_.notify_one();
    }

    // Waits for every task in the order added; a task's failure is raised
    // again when its future is reached.
    std::vector<Result> collect() {
        wake_.notify_all();
        std::vector<std::future<Result>> futures = std::move(futures_);
        futures_.clear();
        std::vector<Result> results;
        results.reserve(futures.size());
        for (std::future<Result>& future : futures) {
            results.push_back(future.get());
        }
        return results;
    }

private:
    static constexpr std::size_t kWakeBatch = 16;

    struct Queued {
        std::int64_t priority;
        std::uint64_t sequence;
        std::packaged_task<Result()> task;
    };
    struct Later {
        bool operator()(const Queued& a, const Queued& b) const {
            return a.priority != b.priority ? a.priority > b.priority : a.sequence > b.sequence;
        }
    };

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!queue_.empty()) {
                // priority_queue offers only const access to its top.
                auto task = std::move(const_cast<Queued&>(queue_.top()).task);
                queue_.pop();
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            if (stopping_) {
                return;
            }
            ++idle_;
            wake_.wait(lock);
            --idle_;
        }
    }

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int idle_ = 0;
    std::uint64_t sequence_ = 0;
    std::priority_queue<Queued, std::vector<Queued>, Later> queue_;
    std::vector<std::future<Result>> futures_;
    std::vector<std::thread> threads_;
};

}  // namespace threadpool
