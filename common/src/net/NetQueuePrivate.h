#pragma once
// The private part of NetQueue. `mutex` guards `pending`, `stopRequested` and the
// worker's creation; the members below the worker-only line belong to the worker
// thread and are never locked.

#include "common/src/net/NetAction.h"
#include "common/src/net/NetQueue.h"

#include <curl/curl.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace vantor::net {

struct NetQueuePrivate {
    explicit NetQueuePrivate(NetQueueSettings settings);

    // The worker thread's body: runs until shutdown finds nothing running or pending.
    void threadFn();

    std::mutex mutex;
    std::thread worker;
    bool workerStarted = false;
    std::int32_t stopRequested = 0;
    // New actions go in at the front; the worker takes from the back.
    std::deque<std::unique_ptr<NetAction>> pending;
    std::condition_variable wakeUp;
    // The worker's transfer set while it may be waiting on its transfers; an
    // enqueue wakes that wait so a new request starts at once.
    CURLM* busyWait = nullptr;
    std::int32_t maxRunning;
    const NetQueueSettings settings;

private:
    // Worker only.
    // Starts pending actions until `maxRunning` transfers are in flight.
    void startPending();
    bool canStartMore();
    std::size_t runningLimit() const;
    void startAction(std::unique_ptr<NetAction> action);
    void finishMessage(const CURLMsg& message);
    void failWithoutTransfer(std::unique_ptr<NetAction> action, const std::string& reason);
    // Asks the handler about the finished attempt, then completes or requeues it.
    void conclude(std::unique_ptr<NetAction> action);
    void logFailedRequest(const NetRequest& request) const;

    CURLM* multi = nullptr;
    std::unordered_map<const NetAction*, std::unique_ptr<NetAction>> active;
};

}  // namespace vantor::net
