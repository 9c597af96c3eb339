#pragma once
// The task queue and asynchronous-call shape of the sign-in library. A queue
// has two ports, Work and Completion; callbacks submitted to a port run when
// its owner dispatches that port (Manual mode) or at once on the submitting
// thread (Immediate mode). An asynchronous call is described by an XAsyncBlock
// that its caller owns and keeps alive until the block's completion routine
// has run; the routine runs through the block's queue, on its Completion port.
//
//   XTaskQueueHandle queue = nullptr;
//   XTaskQueueCreate(XTaskQueueDispatchMode::Manual, XTaskQueueDispatchMode::Manual, &queue);
//   while (XTaskQueueDispatch(queue, XTaskQueuePort::Work, 0)) {}
//   XTaskQueueCloseHandle(queue);
//
// Every started call completes exactly once. Callbacks still queued when a
// queue is closed, and callbacks submitted to a closed queue, run at once on
// the closing (or submitting) thread with `canceled` set.
//
// Threads: every function may be called from any thread; a queue's callbacks
// run on whichever thread dispatches it. A block's status and results may be
// read until its completion routine returns.

#include <cstddef>
#include <cstdint>

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);

struct XTaskQueueObject;
using XTaskQueueHandle = XTaskQueueObject*;

enum class XTaskQueueDispatchMode : std::uint32_t { Manual = 0, Immediate = 1 };
enum class XTaskQueuePort : std::uint32_t { Work = 0, Completion = 1 };

using XTaskQueueCallback = void(void* context, bool canceled);

HRESULT XTaskQueueCreate(XTaskQueueDispatchMode workMode, XTaskQueueDispatchMode completionMode,
                         XTaskQueueHandle* queue);
// Runs at most one callback of the port, waiting up to the time-out for one;
// true when a callback ran.
bool XTaskQueueDispatch(XTaskQueueHandle queue, XTaskQueuePort port, std::uint32_t timeoutInMs);
HRESULT XTaskQueueSubmitCallback(XTaskQueueHandle queue, XTaskQueuePort port, void* callbackContext,
                                 XTaskQueueCallback* callback);
void XTaskQueueCloseHandle(XTaskQueueHandle queue);

struct XAsyncBlock;
using XAsyncCompletionRoutine = void(XAsyncBlock* asyncBlock);

struct XAsyncBlock {
    XTaskQueueHandle queue;
    void* context;
    XAsyncCompletionRoutine* callback;
    // The library's own bookkeeping; zero it before starting a call.
    void* reserved[4];
};

// Completes a call that the caller of a provider hook performed (an HTTP call);
// the completion routine then runs through the block's queue.
HRESULT XAsyncComplete(XAsyncBlock* asyncBlock, HRESULT result, std::size_t requiredBufferSize);
// E_PENDING while the call runs, then its result. With `wait` it blocks until
// the call has completed: never wait on the thread that dispatches its queue.
HRESULT XAsyncGetStatus(XAsyncBlock* asyncBlock, bool wait);
