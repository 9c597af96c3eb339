#pragma once
// A named thread pool together with the futures of the tasks added to it,
// collected in the order they were added. add() and collect() belong to the
// owning thread; the tasks run on the pool's workers. Destruction releases the
// futures still listed and stops the pool, which runs every queued task first.

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "common/src/utils/threadpool/Executer.h"

namespace threadpool {

template <typename Result>
class TaskGroup {
public:
    TaskGroup(std::string name, int workers) : pool_(std::move(name), workers) {}
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // The smallest priority runs first.
    void add(std::function<Result()> task, std::int64_t priority) {
        futures_.push_back(pool_.submit(std::move(task), priority));
    }

    // Waits for every task in the order added; a task's failure is raised
    // again when its future is reached.
    std::vector<Result> collect() {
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
    Executer pool_;
    std::vector<std::future<Result>> futures_;
};

}  // namespace threadpool
