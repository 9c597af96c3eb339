#pragma once
// One worker thread running one asio I/O context. The controller owns one and
// starts it when it is the active controller; other parts post their timers and
// handlers to `context()`, and those run one at a time on the worker.
//
// Threads: `start` and `stop` from any thread but the worker itself (a stop
// from the worker would wait for itself: it is refused with a log line).
// Posting to the context is safe from any thread. A handler that throws is
// logged and the worker keeps running.

#include <asio/io_context.hpp>

#include <mutex>
#include <thread>

class EventThread {
public:
    EventThread();
    ~EventThread();
    EventThread(const EventThread&) = delete;
    EventThread& operator=(const EventThread&) = delete;

    // Starts the worker unless it runs.
    void start();
    // Stops the context and waits for the worker. Handlers still queued stay
    // queued and run after a later `start`.
    void stop();

    bool running() const;
    // True on the worker thread.
    bool onWorker() const;

    asio::io_context& context() { return context_; }

private:
    void worker_thread();

    asio::io_context context_;
    mutable std::mutex threadLock_;
    std::thread worker_;
};
