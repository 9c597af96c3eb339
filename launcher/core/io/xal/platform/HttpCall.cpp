/*
 * Gives the performer of an HTTP call access to its HCCallObject, so that no caller touches the
 * fields directly. Request getters lend pointers into the object's own strings and take no lock,
 * as that part no longer changes once the call is performed. Response setters copy their input
 * under the object's lock. Null arguments are refused with E_INVALIDARG before anything is read or
 * written.
 */
#include "launcher/core/io/xal/platform/HttpCallObject.h"
#include "launcher/core/io/xal/platform/Runtime.h"

HRESULT HCSetHttpCallPerformFunction(HCCallPerformFunction* performFunction, void* performContext) {
    return xalplatform::Runtime::instance().setPerformFunction(performFunction, performContext);
}

HRESULT HCHttpCallRequestGetUrl(HCCallHandle call, const char** method, const char** url) {
    if (call == nullptr || method == nullptr || url == nullptr) {
        return E_INVALIDARG;
    }
    *method = call->method.c_str();
    *url = call->url.c_str();
    return S_OK;
}

// The body may hold zero bytes, so it is measured by bodySize and not by a terminator.
HRESULT HCHttpCallRequestGetRequestBodyBytes(HCCallHandle call, const std::uint8_t** body,
                                             std::uint32_t* bodySize) {
    if (call == nullptr || body == nullptr || bodySize == nullptr) {
        return E_INVALIDARG;
    }
    *body = reinterpret_cast<const std::uint8_t*>(call->body.data());
    *bodySize = static_cast<std::uint32_t>(call->body.size());
    return S_OK;
}

HRESULT HCHttpCallRequestGetNumHeaders(HCCallHandle call, std::uint32_t* count) {
    if (call == nullptr || count == nullptr) {
        return E_INVALIDARG;
    }
    *count = static_cast<std::uint32_t>(call->headers.size());
    return S_OK;
}

// With three headers the indexes 0 to 2 are valid and 3 is refused, leaving name and value unset.
HRESULT HCHttpCallRequestGetHeaderAtIndex(HCCallHandle call, std::uint32_t index, const char** name,
                                          const char** value) {
    if (call == nullptr || name == nullptr || value == nullptr || index >= call->headers.size()) {
        return E_INVALIDARG;
    }
    *name = call->headers[index].first.c_str();
    *value = call->headers[index].second.c_str();
    return S_OK;
}

// On refusal the output is untouched, so a caller's preset default survives.
HRESULT HCHttpCallRequestGetTimeout(HCCallHandle call, std::uint32_t* timeoutInSeconds) {
    if (call == nullptr || timeoutInSeconds == nullptr) {
        return E_INVALIDARG;
    }
    *timeoutInSeconds = call->timeoutSeconds;
    return S_OK;
}

// Chunks are joined in the order of the calls: "ab" and then "cd" give "abcd". A null pointer is
// accepted with a count of 0 only.
HRESULT HCHttpCallResponseAppendResponseBodyBytes(HCCallHandle call, const std::uint8_t* bytes,
                                                  std::size_t count) {
    if (call == nullptr || (bytes == nullptr && count > 0)) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(call->lock);
    call->responseBody.append(reinterpret_cast<const char*>(bytes), count);
    return S_OK;
}

HRESULT HCHttpCallResponseSetStatusCode(HCCallHandle call, std::uint32_t statusCode) {
    if (call == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(call->lock);
    call->statusCode = statusCode;
    return S_OK;
}

// Both codes change under one lock, so a reader that takes it never sees a mixed pair; a later
// call replaces both.
HRESULT HCHttpCallResponseSetNetworkErrorCode(HCCallHandle call, HRESULT networkErrorCode,
                                              std::uint32_t platformNetworkErrorCode) {
    if (call == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(call->lock);
    call->networkError = networkErrorCode;
    call->platformNetworkError = platformNetworkErrorCode;
    return S_OK;
}

HRESULT HCHttpCallResponseSetHeader(HCCallHandle call, const char* name, const char* value) {
    if (call == nullptr || name == nullptr || value == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(call->lock);
    // Appends without looking for the name, so a header sent twice, such as Set-Cookie, keeps both
    // values in order.
    call->responseHeaders.emplace_back(name, value);
    return S_OK;
}
