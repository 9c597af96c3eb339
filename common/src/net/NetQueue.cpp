#include "common/src/net/NetQueue.h"

#include "common/src/net/HttpLibraryTable.h"
#include "common/src/net/NetQueuePrivate.h"
#include "common/src/utils/logging/Log.h"

#include <cstdlib>
#include <regex>
#include <system_error>
#include <utility>

namespace vantor::net {

NetQueuePrivate::NetQueuePrivate(NetQueueSettings settings)
    : maxRunning(settings.maxRunning), settings(std::move(settings)) {}

NetQueue::NetQueue(NetQueueSettings settings)
    : d(std::make_unique<NetQueuePrivate>(std::move(settings))) {
    LOG_INFO(network) << "NetQueue: Setting up.";
}

std::shared_ptr<NetQueue> NetQueue::create(NetQueueSettings settings) {
    return std::make_shared<NetQueue>(std::move(settings));
}

NetQueue::~NetQueue() {
    LOG_INFO(network) << "NetQueue: Initiating shutdown.";
    if (!d->worker.joinable()) {
        return;
    }
    if (d->worker.get_id() == std::this_thread::get_id()) {
        // Joining itself would deadlock; a handler dropped the last reference.
        LOG_BREADCRUMB(Error, network) << "NetQueue: destroyed on its own worker thread.";
        std::abort();
    }
    {
        std::lock_guard lock(d->mutex);
        d->stopRequested = 1;
        d->wakeUp.notify_one();
        LOG_INFO(network) << "NetQueue: Waiting for worker thread to finish...";
    }
    d->worker.join();
    LOG_INFO(network) << "NetQueue: Done.";
}

void NetQueue::enqueue(std::shared_ptr<NetRequest> request) {
    if (!request) {
        LOG_BREADCRUMB(Error, network) << "NetQueue: enqueue called without a request.";
        return;
    }
    auto action = std::make_unique<NetAction>(std::move(request));
    std::lock_guard lock(d->mutex);
    d->pending.push_front(std::move(action));
    if (!d->workerStarted) {
        try {
            d->worker = std::thread([queue = d.get()] { queue->threadFn(); });
            d->workerStarted = true;
        } catch (const std::system_error&) {
            // The action stays queued; the next enqueue tries to start the worker again.
        }
    }
    d->wakeUp.notify_one();
    if (d->busyWait) {
        http::multiWakeup(d->busyWait);
    }
}

std::string NetQueue::hostOf(const std::string& url) {
    // Never destroyed: a process-wide queue's worker (the error-report
    // client's) may still finish a transfer while statics are torn down.
    static const std::regex* const hostPattern = new std::regex("https?://([^/:]+@)?([^/:]+).*");
    std::smatch match;
    if (!std::regex_match(url, match, *hostPattern)) {
        return {};
    }
    return match[2].str();
}

}  // namespace vantor::net
