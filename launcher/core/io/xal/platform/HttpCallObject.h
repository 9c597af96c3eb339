#pragma once
// The library's side of one HTTP call handed to the perform function.
// Internal to the platform layer.
//
// Threads: the request part is written before the call is performed and only
// read afterwards; the response part is locked, since the performer fills it
// on a thread of its own.

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "launcher/core/io/xal/platform/XTaskQueue.h"

using HttpHeaderList = std::vector<std::pair<std::string, std::string>>;

struct HCCallObject {
    std::string method;
    std::string url;
    HttpHeaderList headers;
    std::string body;
    std::uint32_t timeoutSeconds = 30;

    std::mutex lock;
    std::uint32_t statusCode = 0;
    HRESULT networkError = S_OK;
    std::uint32_t platformNetworkError = 0;
    HttpHeaderList responseHeaders;
    std::string responseBody;

    // Completed by the performer; owned by the call.
    XAsyncBlock block{};
};
