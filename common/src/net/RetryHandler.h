#pragma once
// Handlers that run a failed request again a bounded number of times, and the
// two that collect the body into a target the caller owns. Like every handler
// their callbacks run on the net queue's worker thread; the caller reads the
// target only after the request's future is ready, and the target must
// outlive the request.

#include "common/src/net/NetHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::net {

class RetryHandler : public NetHandler {
public:
    explicit RetryHandler(std::int32_t maxAttempts = 0) : maxAttempts(maxAttempts) {}

    // A transfer that did not succeed runs again, after `reset`, while fewer
    // than `maxAttempts` repeats were made; otherwise the base decision.
    FinishAction finished(NetRequest& request) override;
    // Forgets what the attempt before received.
    virtual void reset() {}

    std::int32_t attempts = 0;
    std::int32_t maxAttempts = 0;
};

class SaveToString : public RetryHandler {
public:
    SaveToString(std::string* target, std::int32_t maxAttempts)
        : RetryHandler(maxAttempts), target(target) {}

    int write(NetRequest& request, const char* data, std::size_t count) override;
    void reset() override;

    std::string* target;
};

class SaveToVector : public RetryHandler {
public:
    SaveToVector(std::vector<std::uint8_t>* target, std::int32_t maxAttempts)
        : RetryHandler(maxAttempts), target(target) {}

    int write(NetRequest& request, const char* data, std::size_t count) override;
    void reset() override;

    std::vector<std::uint8_t>* target;
};

}  // namespace vantor::net
