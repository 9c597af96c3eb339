/*
 * Runs callbacks through two-port queues and carries asynchronous calls to their completion
 * routines on top of them. Manual ports store callbacks until a dispatch takes them; otherwise
 * they run on the submitting thread. beginAsync hangs a heap-allocated call on the block,
 * completeAsync records its outcome and submits a completion callback, and that callback frees the
 * call. Shared references keep a queue alive while its handle is open or a call still needs it.
 */
#include "launcher/core/io/xal/platform/TaskQueueObject.h"

#include <chrono>
#include <utility>
#include <vector>

#include "launcher/core/io/xal/platform/Xal.h"

// The order matches XTaskQueuePort (Work 0, Completion 1), so a port's value indexes both modes
// and ports.
XTaskQueueObject::XTaskQueueObject(XTaskQueueDispatchMode work, XTaskQueueDispatchMode completion)
    : modes{work, completion} {}

void XTaskQueueObject::submit(XTaskQueuePort port, xalplatform::QueuedCallback callback) {
    auto index = static_cast<std::size_t>(port);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!closed && modes[index] == XTaskQueueDispatchMode::Manual) {
            ports[index].push_back(std::move(callback));
            // Both ports share this condition variable, so waking a single waiter could pick one
            // watching the other port.
            arrived.notify_all();
            return;
        }
    }
    bool canceled = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        canceled = closed;
    }
    // Reached in Immediate mode or once closed; the lock is released, so the callback may submit
    // to this queue again.
    callback(canceled);
}

bool XTaskQueueObject::dispatch(XTaskQueuePort port, std::uint32_t timeoutMs) {
    auto index = static_cast<std::size_t>(port);
    xalplatform::QueuedCallback callback;
    {
        std::unique_lock<std::mutex> guard(lock);
        if (timeoutMs > 0) {
            arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return closed || !ports[index].empty(); });
        }
        // Also covers a time-out and a close, which empties the ports before waking the waiters.
        if (ports[index].empty()) {
            return false;
        }
        callback = std::move(ports[index].front());
        ports[index].pop_front();
    }
    callback(false);
    return true;
}

void XTaskQueueObject::close() {
    // Callbacks are moved out under the lock and run after it, since one that submits here would
    // otherwise lock the same mutex twice.
    std::vector<xalplatform::QueuedCallback> left;
    {
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
        for (auto& port : ports) {
            for (auto& callback : port) {
                left.push_back(std::move(callback));
            }
            port.clear();
        }
        arrived.notify_all();
    }
    for (auto& callback : left) {
        callback(true);
    }
}

namespace xalplatform {

std::shared_ptr<XTaskQueueObject> queueOf(XTaskQueueHandle handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    return handle->weak_from_this().lock();
}

bool beginAsync(XAsyncBlock* block, const std::shared_ptr<XTaskQueueObject>& fallback) {
    auto queue = block->queue != nullptr ? queueOf(block->queue) : fallback;
    if (queue == nullptr) {
        return false;
    }
    // Owned through reserved[0] until the completion callback deletes it; when there is no queue,
    // the block stays untouched.
    auto* call = new AsyncCall;
    call->queue = std::move(queue);
    block->reserved[0] = call;
    return true;
}

AsyncCall* asyncCallOf(XAsyncBlock* block) {
    return block == nullptr ? nullptr : static_cast<AsyncCall*>(block->reserved[0]);
}

void completeAsync(XAsyncBlock* block, HRESULT status,
                   const std::function<void(AsyncCall&)>& fill) {
    AsyncCall* call = asyncCallOf(block);
    if (call == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(call->lock);
        if (call->completed) {
            return;
        }
        // Results go in before completed is set, so a waiter that wakes sees them together with
        // the status.
        if (fill) {
            fill(*call);
        }
        call->status = status;
        call->completed = true;
        call->done.notify_all();
    }
    // An Immediate port runs the callback inside submit and deletes the call there; this copy
    // keeps the queue alive until submit returns.
    auto queue = call->queue;
    // The canceled flag is ignored: even on a closed queue the routine must run and the call be
    // freed.
    queue->submit(XTaskQueuePort::Completion, [block, call](bool) {
        if (block->callback != nullptr) {
            block->callback(block);
        }
        // The block may be gone now: only the call is touched from here on.
        // A user handle nobody took is released with the call.
        if (call->user != nullptr) {
            XalUserCloseHandle(call->user);
        }
        delete call;
    });
}

}  // namespace xalplatform

HRESULT XTaskQueueCreate(XTaskQueueDispatchMode workMode, XTaskQueueDispatchMode completionMode,
                         XTaskQueueHandle* queue) {
    if (queue == nullptr) {
        return E_INVALIDARG;
    }
    auto object = std::make_shared<XTaskQueueObject>(workMode, completionMode);
    // This deliberate self-reference keeps the object alive after the local pointer goes, until
    // XTaskQueueCloseHandle resets it.
    object->self = object;
    *queue = object.get();
    return S_OK;
}

bool XTaskQueueDispatch(XTaskQueueHandle queue, XTaskQueuePort port, std::uint32_t timeoutInMs) {
    auto object = xalplatform::queueOf(queue);
    return object != nullptr && object->dispatch(port, timeoutInMs);
}

HRESULT XTaskQueueSubmitCallback(XTaskQueueHandle queue, XTaskQueuePort port, void* callbackContext,
                                 XTaskQueueCallback* callback) {
    auto object = xalplatform::queueOf(queue);
    if (object == nullptr || callback == nullptr) {
        return E_INVALIDARG;
    }
    // Only the pointer is captured, so the context must stay valid until the callback has run.
    object->submit(
        port, [callback, callbackContext](bool canceled) { callback(callbackContext, canceled); });
    return S_OK;
}

void XTaskQueueCloseHandle(XTaskQueueHandle queue) {
    auto object = xalplatform::queueOf(queue);
    if (object == nullptr) {
        return;
    }
    object->close();
    // The local object outlives this guard, so dropping self cannot destroy the mutex while it is
    // held.
    std::lock_guard<std::mutex> guard(object->lock);
    object->self.reset();
}

HRESULT XAsyncComplete(XAsyncBlock* asyncBlock, HRESULT result, std::size_t requiredBufferSize) {
    if (xalplatform::asyncCallOf(asyncBlock) == nullptr) {
        return E_INVALIDARG;
    }
    xalplatform::completeAsync(asyncBlock, result,
                               [requiredBufferSize](xalplatform::AsyncCall& call) {
                                   call.requiredBufferSize = requiredBufferSize;
                               });
    return S_OK;
}

HRESULT XAsyncGetStatus(XAsyncBlock* asyncBlock, bool wait) {
    auto* call = xalplatform::asyncCallOf(asyncBlock);
    if (call == nullptr) {
        return E_INVALIDARG;
    }
    std::unique_lock<std::mutex> guard(call->lock);
    if (wait) {
        // The predicate returns at once if the call completed before the wait began, so an earlier
        // notification is not missed.
        call->done.wait(guard, [&] { return call->completed; });
    }
    return call->completed ? call->status : E_PENDING;
}
