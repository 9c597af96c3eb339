#pragma once
// The controller's tasks and continuations: every piece of asynchronous work
// of the interface operations runs here rather than on threads of its own, so
// that teardown knows what is in flight and waits for it.
//
// A task is a callable taking nothing or a std::stop_token; its result or
// exception arrives through the returned future. A worker is started whenever
// no idle one is there, so a task that waits for another task never starves
// it; idle workers are reused. The stop token is requested when shutdown
// begins: long work should watch it and end early.
//
// Threads: run, then and shutdown from any thread. shutdown (and the
// destructor) from a worker of this runner does not wait for that worker.
// The runner owns its workers and the tasks not yet run.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace controller {

// The future of a task handed to a runner that is shutting down holds this.
class TaskRunnerClosed : public std::runtime_error {
public:
    TaskRunnerClosed() : std::runtime_error("The launcher is shutting down") {}
};

class TaskRunner {
public:
    // Workers are named "<name>_<index>".
    explicit TaskRunner(std::string name);
    // shutdown with the default bound.
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    static constexpr std::chrono::milliseconds defaultShutdownBound{10'000};

    template <typename F>
    auto run(F&& work) {
        using R = decltype(invokeTask(work, std::stop_token{}));
        auto task = std::make_shared<std::packaged_task<R(std::stop_token)>>(
            [work = std::forward<F>(work)](std::stop_token stop) mutable {
                return invokeTask(work, stop);
            });
        std::future<R> future = task->get_future();
        if (!enqueue([task](std::stop_token stop) { (*task)(stop); })) {
            std::promise<R> refused;
            refused.set_exception(std::make_exception_ptr(TaskRunnerClosed()));
            return refused.get_future();
        }
        return future;
    }

    // Runs `next` with the ready future once `previous` is ready (or, when stop
    // is requested first, with the future still pending: `next` must check).
    template <typename T, typename F>
    auto then(std::future<T> previous, F&& next) {
        return run([previous = std::move(previous),
                    next = std::forward<F>(next)](std::stop_token stop) mutable {
            waitReadyOrStopped(previous, stop);
            return next(std::move(previous));
        });
    }

    // Waits until the future is ready or stop is requested; true when ready.
    template <typename T>
    static bool waitReadyOrStopped(const std::future<T>& future, const std::stop_token& stop) {
        if (!future.valid()) {
            return true;  // get() reports the missing state
        }
        while (future.wait_for(pollInterval) != std::future_status::ready) {
            if (stop.stop_requested()) {
                return false;
            }
        }
        return true;
    }

    // Refuses new tasks and requests stop, without waiting: work that waits
    // for something the owner stops next ends early.
    void requestStop();
    // Refuses new tasks, requests stop, then waits for the tasks in flight and
    // joins the workers. When they are not done within the bound it logs them
    // and waits on: nothing they use may be destroyed under them. True when all
    // ended within the bound.
    bool shutdown(std::chrono::milliseconds bound = defaultShutdownBound);

    bool accepting() const;
    std::stop_token stopToken() const { return state_->stop.get_token(); }
    // Tasks queued or running.
    std::size_t inFlight() const;

private:
    using Job = std::function<void(std::stop_token)>;
    static constexpr std::chrono::milliseconds pollInterval{50};

    template <typename F>
    static decltype(auto) invokeTask(F& work, std::stop_token stop) {
        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
            return work(std::move(stop));
        } else {
            return work();
        }
    }

    // Shared with the workers, so that a worker whose job tears the runner
    // down can still finish safely.
    struct State {
        std::string name;
        std::stop_source stop;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<Job> queue;
        std::vector<std::thread> workers;
        std::size_t idleWorkers = 0;
        std::size_t running = 0;
        bool closed = false;
        bool joined = false;
    };

    bool enqueue(Job job);
    static void workerLoop(std::shared_ptr<State> state, std::size_t index);

    std::shared_ptr<State> state_;
};

}  // namespace controller
