#include "launcher/core/controller/TaskRunner.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/threadpool/ThreadName.h"

#include <exception>

namespace controller {

namespace {
// The runner state whose worker this thread is, if any.
thread_local const void* currentState = nullptr;
}  // namespace

TaskRunner::TaskRunner(std::string name) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
}

TaskRunner::~TaskRunner() {
    shutdown();
}

bool TaskRunner::accepting() const {
    std::lock_guard guard(state_->mutex);
    return !state_->closed;
}

std::size_t TaskRunner::inFlight() const {
    std::lock_guard guard(state_->mutex);
    return state_->queue.size() + state_->running;
}

bool TaskRunner::enqueue(Job job) {
    State& state = *state_;
    std::lock_guard guard(state.mutex);
    if (state.closed) {
        return false;
    }
    state.queue.push_back(std::move(job));
    if (state.queue.size() > state.idleWorkers) {
        // Every queued job has an idle worker that will take it; a new worker
        // counts as idle until it has taken one.
        ++state.idleWorkers;
        state.workers.emplace_back(&TaskRunner::workerLoop, state_, state.workers.size());
    } else {
        state.wake.notify_one();
    }
    return true;
}

void TaskRunner::workerLoop(std::shared_ptr<State> shared, std::size_t index) {
    State& state = *shared;
    threadpool::setCurrentThreadName(state.name + "_" + std::to_string(index));
    currentState = &state;
    std::unique_lock lock(state.mutex);
    for (;;) {
        state.wake.wait(lock, [&] { return !state.queue.empty() || state.joined; });
        if (state.queue.empty()) {
            --state.idleWorkers;
            return;
        }
        Job job = std::move(state.queue.front());
        state.queue.pop_front();
        --state.idleWorkers;
        ++state.running;
        lock.unlock();
        try {
            job(state.stop.get_token());
        } catch (const std::exception& e) {
            // Tasks keep their exceptions in their futures; this is only the wrapper.
            LOG_ERROR(thread) << "A controller task failed: " << e.what();
        }
        job = nullptr;
        lock.lock();
        --state.running;
        ++state.idleWorkers;
        state.idle.notify_all();
    }
}

void TaskRunner::requestStop() {
    State& state = *state_;
    std::lock_guard guard(state.mutex);
    state.closed = true;
    state.stop.request_stop();
}

bool TaskRunner::shutdown(std::chrono::milliseconds bound) {
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (state.joined) {
        return true;
    }
    state.closed = true;
    state.stop.request_stop();
    // A worker tearing its own runner down cannot wait for itself.
    const std::size_t self = currentState == &state ? 1 : 0;
    auto done = [&] { return state.queue.empty() && state.running <= self; };
    const bool inTime = state.idle.wait_for(lock, bound, done);
    if (!inTime) {
        LOG_ERROR(shutdown) << "Teardown: " << (state.queue.size() + state.running - self)
                            << " controller tasks still running after " << bound.count()
                            << " ms; waiting for them";
        state.idle.wait(lock, done);
    }
    state.joined = true;
    state.wake.notify_all();
    std::vector<std::thread> workers = std::move(state.workers);
    lock.unlock();
    for (std::thread& worker : workers) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // holds the state and ends after its current job
        } else {
            worker.join();
        }
    }
    return inTime;
}

}  // namespace controller
