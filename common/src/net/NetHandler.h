#pragma once
// Handlers receive a request's body and progress and decide what a finished
// attempt means. Every callback runs on the net queue's worker thread, never two
// at once for one request; the request owns its handler.

#include "common/src/net/NetRequest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <utility>

namespace vantor::net {

class NetHandler {
public:
    enum class FinishAction : std::int32_t { Finalize = 0, Fail = 1, Retry = 2 };

    virtual ~NetHandler();
    // The decision on a finished attempt; by default Finalize only when it succeeded.
    virtual FinishAction finished(NetRequest& request);
    // One piece of the body; any answer but 0 stops the transfer.
    virtual int write(NetRequest& request, const char* data, std::size_t count);
    // current: bytes received plus sent; total: expected download plus upload (0 until known).
    virtual void progress(NetRequest& request, std::int64_t current, std::int64_t total);
};

// Collects the body in `buffer`, in arrival order, across retries as well.
class DownloadToStringBufferHandler : public NetHandler {
public:
    int write(NetRequest& request, const char* data, std::size_t count) override;

    std::string buffer;
};

// Hands the finished attempt and its body to a finish function, which decides,
// fulfils the promise with the decoded value when it finalizes, and may retry.
template <typename T>
class DownloadToPromiseHandler : public DownloadToStringBufferHandler {
public:
    using FinishFunction = std::function<FinishAction(std::promise<T>& promise, NetRequest& request,
                                                      const std::string& body)>;

    explicit DownloadToPromiseHandler(FinishFunction function = {})
        : finishFunction(std::move(function)) {}

    // Without a finish function this raises std::bad_function_call: a programming error.
    FinishAction finished(NetRequest& request) override {
        return finishFunction(promise, request, buffer);
    }

    std::future<T> getFuture() { return promise.get_future(); }

    FinishFunction finishFunction;
    std::promise<T> promise;
};

}  // namespace vantor::net
