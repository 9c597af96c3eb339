#pragma once
// The queue's record of one attempt of one request. Created by enqueue, then
// owned by the pending queue or, while its transfer runs, by the worker thread;
// only the worker touches its transfer. While it waits it holds little more
// than its request: the error buffer exists only while a transfer runs.

#include "common/src/net/NetRequest.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>

namespace vantor::net {

struct NetAction {
    explicit NetAction(std::shared_ptr<NetRequest> request);
    ~NetAction();
    NetAction(const NetAction&) = delete;
    NetAction& operator=(const NetAction&) = delete;

    // Readies the action for a new attempt: an empty error buffer of
    // CURL_ERROR_SIZE bytes, nothing uploaded, no transfer of an earlier one.
    void prepareAttempt();
    // Frees the transfer, header list and error buffer of an attempt.
    void releaseTransfer();

    std::shared_ptr<NetRequest> request;
    std::uint32_t uploadPosition = 0;
    std::unique_ptr<char[]> errorBuffer;
    CURL* transfer = nullptr;
    curl_slist* headerList = nullptr;
};

}  // namespace vantor::net
