#pragma once
// The library's side of a task queue handle and of a started asynchronous
// call. Internal to the platform layer.
//
// Threads: every member locks what it touches; callbacks run outside the lock.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "launcher/core/io/xal/platform/XTaskQueue.h"

struct XalUserObject;

namespace xalplatform {

// A queued callback; `canceled` is set when it runs because its queue closed.
using QueuedCallback = std::function<void(bool canceled)>;

}  // namespace xalplatform

// Kept alive by its handle until closed and by every call that completes on it.
struct XTaskQueueObject : std::enable_shared_from_this<XTaskQueueObject> {
    XTaskQueueObject(XTaskQueueDispatchMode work, XTaskQueueDispatchMode completion);

    void submit(XTaskQueuePort port, xalplatform::QueuedCallback callback);
    bool dispatch(XTaskQueuePort port, std::uint32_t timeoutMs);
    // Runs every queued callback canceled; later submissions run canceled at once.
    void close();

    const XTaskQueueDispatchMode modes[2];
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<xalplatform::QueuedCallback> ports[2];
    bool closed = false;
    // The handle's own reference, dropped by XTaskQueueCloseHandle.
    std::shared_ptr<XTaskQueueObject> self;
};

namespace xalplatform {

// What a started call keeps until its completion routine has returned; the
// block's reserved[0] points to it.
struct AsyncCall {
    std::shared_ptr<XTaskQueueObject> queue;
    std::mutex lock;
    std::condition_variable done;
    bool completed = false;
    HRESULT status = E_PENDING;
    std::size_t requiredBufferSize = 0;
    // The result: bytes (token data, picture) and a user handle the caller takes.
    std::string bytes;
    XalUserObject* user = nullptr;
};

// The queue a handle stands for, or null.
std::shared_ptr<XTaskQueueObject> queueOf(XTaskQueueHandle handle);

// Attaches a new call to the block; its completion goes to the block's queue,
// or to the fallback when the block names none. False without any queue.
bool beginAsync(XAsyncBlock* block, const std::shared_ptr<XTaskQueueObject>& fallback);
AsyncCall* asyncCallOf(XAsyncBlock* block);
// Completes the call with its result filled in by `fill` (under the call's lock).
void completeAsync(XAsyncBlock* block, HRESULT status,
                   const std::function<void(AsyncCall&)>& fill = {});

}  // namespace xalplatform
