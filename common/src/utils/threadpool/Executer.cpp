/*
 * Workers take tasks from a mutex-guarded heap and run them with the lock released. Each holds its
 * own reference to the queue, so the queue outlives the pool for a worker that is detached.
 */
#include "common/src/utils/threadpool/Executer.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/threadpool/ThreadName.h"

namespace threadpool {

Executer::Executer(std::string name, int workerCount)
    : name_(std::move(name)), queue_(std::make_shared<Queue>()) {
    for (int i = 0; i < workerCount; ++i) {
        workers_.emplace_back(workerLoop, queue_, "threadpool_" + name_ + "_" + std::to_string(i));
    }
}

Executer::~Executer() {
    {
        // Although stop is atomic, it is set under the lock: otherwise a worker that has just read
        // false but is not yet waiting would miss the wake-up and sleep on.
        std::lock_guard guard(queue_->mutex);
        queue_->stop.store(true);
    }
    queue_->wake.notify_all();
    const std::thread::id self = std::this_thread::get_id();
    for (std::thread& worker : workers_) {
        if (worker.get_id() == self) {
            // Joining itself would end the process; the worker leaves once the
            // task that destroys its pool returns and the queue is empty.
            LOG_WARNING(thread) << "Thread pool " << name_
                                << " destroyed from its own worker; letting that worker go.";
            worker.detach();
        } else if (worker.joinable()) {
            worker.join();
        }
    }
    // Matters for a pool without workers: destroying the tasks breaks their promises, so waiting
    // futures end.
    std::lock_guard guard(queue_->mutex);
    while (!queue_->tasks.empty()) {
        queue_->tasks.pop();
    }
}

void Executer::enqueue(Task task) {
    {
        std::lock_guard guard(queue_->mutex);
        queue_->tasks.push(std::move(task));
    }
    queue_->wake.notify_one();
}

void Executer::workerLoop(std::shared_ptr<Queue> queue, std::string threadName) {
    setCurrentThreadName(threadName);
    std::unique_lock lock(queue->mutex);
    while (true) {
        // Tasks are checked before stop, so a stopping pool still empties its queue.
        if (!queue->tasks.empty()) {
            // The heap's top is const; its owning pointer is moved out before pop.
            Task task = std::move(const_cast<Task&>(queue->tasks.top()));
            queue->tasks.pop();
            lock.unlock();
            task.promise->run();
            // Destroys the work and its captures before the lock is taken again, so their
            // destructors can submit without a deadlock.
            task.promise.reset();
            lock.lock();
        } else if (queue->stop.load()) {
            return;
        } else {
            queue->wake.wait(lock);
        }
    }
}

}  // namespace threadpool
