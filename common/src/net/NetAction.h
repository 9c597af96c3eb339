#pragma once
// The queue's record of one attempt of one request. Created by enqueue, then
// owned by the pending queue or, while its transfer runs, by the worker thread;
// only the worker touches its transfer.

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

    // Frees the transfer and header list of an earlier attempt.
    void releaseTransfer();

    std::shared_ptr<NetRequest> request;
    std::uint32_t uploadPosition = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* transfer = nullptr;
    curl_slist* headerList = nullptr;
};

}  // namespace vantor::net
