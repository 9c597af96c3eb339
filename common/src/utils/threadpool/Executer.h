#pragma once
// A fixed pool of named worker threads running queued tasks by priority
// (smallest number first); each task's result or exception arrives through a
// std::future. Any thread may submit, a worker of the pool included. The pool
// owns its workers and the queued tasks.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace threadpool {

class Executer {
public:
    struct Task {
        class IPromise {
        public:
            virtual ~IPromise() = default;
            virtual void run() = 0;
        };
        std::unique_ptr<IPromise> promise;
        std::int64_t priority = 0;
    };

    template <typename T>
    class Promise : public Task::IPromise {
    public:
        explicit Promise(std::function<T()> work) : work_(std::move(work)) {}
        std::future<T> future() { return promise_.get_future(); }
        void run() override {
            try {
                if constexpr (std::is_void_v<T>) {
                    work_();
                    promise_.set_value();
                } else {
                    promise_.set_value(work_());
                }
            } catch (...) {
                promise_.set_exception(std::current_exception());
            }
        }

    private:
        std::promise<T> promise_;
        std::function<T()> work_;
    };

    // Starts `workerCount` workers at once; a count below 1 starts none.
    Executer(std::string name, int workerCount);
    // Runs every queued task, then joins the workers. Tasks left without a
    // worker report a broken promise. Called from one of the pool's own
    // workers, that worker is let go instead of joined.
    ~Executer();
    Executer(const Executer&) = delete;
    Executer& operator=(const Executer&) = delete;

    template <typename F>
    auto submit(F&& work, std::int64_t priority) -> std::future<std::invoke_result_t<F>> {
        using T = std::invoke_result_t<F>;
        auto promise = std::make_unique<Promise<T>>(std::function<T()>(std::forward<F>(work)));
        std::future<T> future = promise->future();
        enqueue(Task{std::move(promise), priority});
        return future;
    }

    const std::string& name() const { return name_; }

private:
    struct LaterFirst {
        bool operator()(const Task& a, const Task& b) const { return a.priority > b.priority; }
    };
    // Shared with the workers, so that a worker let go by the destructor can
    // still finish safely.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> stop{false};
        std::priority_queue<Task, std::vector<Task>, LaterFirst> tasks;
    };

    void enqueue(Task task);
    static void workerLoop(std::shared_ptr<Queue> queue, std::string threadName);

    std::string name_;
    std::vector<std::thread> workers_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace threadpool
