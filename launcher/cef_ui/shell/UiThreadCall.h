#pragma once
// Runs a piece of work on the UI thread and hands its answer back to the
// caller: at once when the caller is the UI thread, otherwise posted and
// waited for. When the UI thread takes no more tasks (its loop has ended),
// the work is dropped and the caller gets an empty answer instead of waiting
// for ever.
//
// Threads: any. The work runs on the UI thread and owns its captures.

#include <functional>
#include <future>
#include <memory>

#include "launcher/cef_ui/shell/MainMessageLoop.h"

namespace client {

template <typename Result>
Result callOnUiThread(std::function<Result()> work) {
    MainMessageLoop* loop = MainMessageLoop::Get();
    if (loop != nullptr && loop->RunsTasksOnCurrentThread()) {
        return work();
    }
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = promise->get_future();
    // A task that never runs breaks the promise when it is dropped.
    bool posted =
        loop != nullptr && loop->PostClosure([promise, work] { promise->set_value(work()); });
    if (!posted) {
        return Result{};
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return Result{};
    }
}

}  // namespace client
