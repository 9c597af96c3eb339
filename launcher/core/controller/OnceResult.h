#pragma once
// The promise of one asynchronous operation, shared by the callbacks that may
// complete it: the first completion wins, later ones are ignored, so a service
// that reports twice cannot throw on a thread of its own.
//
// Threads: any thread may complete it; held through a shared_ptr by every
// callback.

#include "launcher/core/controller/MethodResult.h"

#include <atomic>
#include <future>
#include <memory>
#include <utility>

namespace controller {

template <typename T>
class OnceResult {
public:
    static std::shared_ptr<OnceResult> create() { return std::make_shared<OnceResult>(); }

    std::future<MethodResult<T>> future() { return promise_.get_future(); }

    void complete(MethodResult<T> result) {
        if (!done_.exchange(true)) {
            promise_.set_value(std::move(result));
        }
    }

private:
    std::promise<MethodResult<T>> promise_;
    std::atomic<bool> done_{false};
};

}  // namespace controller
