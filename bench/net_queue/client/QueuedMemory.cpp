/*
 * Measures the heap cost of waiting requests by blocking the queue's worker inside a gate transfer
 * and reading the heap total around two separate steps. Requests are first built and then
 * enqueued, so the two differences split the cost between the request objects and the queue's
 * bookkeeping. The gate must be held before the first reading and released only after the last.
 */
#include "bench/net_queue/client/QueuedMemory.h"

#include "bench/net_queue/client/FileWritingHandler.h"
#include "common/src/net/NetQueue.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor::bench {
namespace {

// Keeps the worker thread in its first body piece until released, so that
// nothing queued behind it starts while it is measured.
class GateHandler : public NetHandler {
public:
    int write(NetRequest&, const char*, std::size_t) override {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        // The wait gives up the mutex, so release() can take it. released_ is not reset, so later
        // pieces pass straight through.
        changed_.wait(lock, [this] { return released_; });
        return 0;
    }

    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        // Returns false if no piece arrived within 60 seconds.
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

}  // namespace

int measureQueuedMemory(int count, const std::string& gateUrl, const std::string& base) {
    net::NetQueue queue;
    auto gate = std::make_shared<GateHandler>();
    auto gateRequest = std::make_shared<NetRequest>(gateUrl);
    gateRequest->setHandler(gate);
    std::future<void> gateDone = gateRequest->getFuture();
    queue.enqueue(gateRequest);
    if (!gate->waitUntilHeld()) {
        std::fprintf(stderr, "the first transfer never delivered a body\n");
        // A body that arrives after the timeout then finds the gate open, instead of blocking the
        // worker for good.
        gate->release();
        return 1;
    }

    // The caller's own lists are sized before the first reading.
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    requests.reserve(static_cast<std::size_t>(count));
    done.reserve(static_cast<std::size_t>(count));
    const std::size_t before = heapInUse();
    for (int i = 0; i < count; ++i) {
        auto request = std::make_shared<NetRequest>(base + "/files/" + std::to_string(i) + ".bin");
        request->setHandler(std::make_shared<FileWritingHandler>("/dev/null"));
        done.push_back(request->getFuture());
        requests.push_back(std::move(request));
    }
    const std::size_t built = heapInUse();
    for (const auto& request : requests) {
        queue.enqueue(request);
    }
    const std::size_t queued = heapInUse();

    // The divisor, so count must be at least 1; main clamps it. With 1000 requests and readings of
    // 200000, 500000 and 600000, the lines show 300.0, 100.0 and 400.0 bytes (0.391 KB).
    const double n = count;
    std::printf("%d requests queued behind a held transfer (heap bytes from mallinfo2)\n", count);
    std::printf("  request and handler as built: %8.1f bytes a request\n",
                double(built - before) / n);
    std::printf("  the queue's own record:       %8.1f bytes a request\n",
                double(queued - built) / n);
    std::printf("  a queued request in all:      %8.1f bytes (%.3f KB; aim: at most 0.5 KB)\n",
                double(queued - before) / n, double(queued - before) / n / 1024);
    std::fflush(stdout);

    // Flags are set while the worker is still held, so each request is already marked when its
    // turn comes.
    for (const auto& request : requests) {
        request->abort.store(1);
    }
    gate->release();
    gateDone.wait();
    // wait() does not rethrow, so an aborted request cannot end the loop early.
    for (auto& future : done) {
        future.wait();
    }
    return 0;
}

}  // namespace vantor::bench
