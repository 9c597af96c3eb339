#include "launcher/core/utils/eventthread/EventThread.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/threadpool/ThreadName.h"

#include <asio/executor_work_guard.hpp>

#include <exception>

EventThread::EventThread() = default;

EventThread::~EventThread() {
    stop();
}

void EventThread::start() {
    std::lock_guard<std::mutex> guard(threadLock_);
    if (worker_.get_id() == std::thread::id()) {
        // Cleared here rather than on the worker, so that a stop right after
        // this start cannot be undone by the worker's own restart.
        context_.restart();
        worker_ = std::thread([this] { worker_thread(); });
    }
}

void EventThread::stop() {
    std::lock_guard<std::mutex> guard(threadLock_);
    if (worker_.get_id() == std::thread::id()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id()) {
        LOG_ERROR(thread) << "EventThread::stop called from its own worker; not stopped";
        return;
    }
    context_.stop();
    worker_.join();
}

bool EventThread::running() const {
    std::lock_guard<std::mutex> guard(threadLock_);
    return worker_.get_id() != std::thread::id();
}

bool EventThread::onWorker() const {
    std::lock_guard<std::mutex> guard(threadLock_);
    return worker_.get_id() == std::this_thread::get_id();
}

void EventThread::worker_thread() {
    threadpool::setCurrentThreadName("EventThread");
    auto work = asio::make_work_guard(context_);
    while (!context_.stopped()) {
        try {
            context_.run();
        } catch (const std::exception& error) {
            // One failing handler must not end the thread every timer relies on.
            LOG_ERROR(thread) << "Event thread handler failed: " << error.what();
        } catch (...) {
            LOG_ERROR(thread) << "Event thread handler failed with an unknown exception";
        }
    }
    work.reset();
}
