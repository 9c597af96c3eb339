#include "common/src/net/NetQueue.h"

#include "common/src/net/HttpLibraryTable.h"
#include "common/src/net/NetQueuePrivate.h"
#include "common/src/utils/logging/Log.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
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
    // The worker waits on its transfers with requests pending only when all its
    // transfer places are taken; then only a finished transfer makes room, and
    // waking it for every request of a burst would cost a round trip each.
    const bool wasEmpty = d->pending.empty();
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
    if (d->busyWait && wasEmpty) {
        http::multiWakeup(d->busyWait);
    }
}

std::string NetQueue::hostOf(const std::string& url) {
    // The host of "http(s)://[user@]host[:port][/...]", read in one pass: every
    // transfer's log lines and cookies ask for it, so no pattern engine. The
    // scheme is matched case-sensitively, and an address whose rest holds a
    // line break has no host, as a whole-text match of
    // "https?://([^/:]+@)?([^/:]+).*" would have it.
    std::string_view text(url);
    std::size_t start = 0;
    if (text.starts_with("http://")) {
        start = 7;
    } else if (text.starts_with("https://")) {
        start = 8;
    } else {
        return {};
    }
    const std::size_t end = std::min(text.find_first_of("/:", start), text.size());
    if (end == start || text.find_first_of("\r\n", end) != std::string_view::npos) {
        return {};
    }
    const std::string_view run = text.substr(start, end - start);
    // The user part ends at the last '@' that has a name before it and a host
    // after it; without one the whole run is the host.
    const std::size_t at =
        run.size() >= 3 ? run.rfind('@', run.size() - 2) : std::string_view::npos;
    if (at != std::string_view::npos && at >= 1) {
        return std::string(run.substr(at + 1));
    }
    return std::string(run);
}

}  // namespace vantor::net
