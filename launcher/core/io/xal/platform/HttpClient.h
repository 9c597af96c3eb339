#pragma once
// The HTTP-call side of the sign-in library. The library sends no request
// itself: every call goes to the perform function that the application
// installs, which reads the request, fills the response and completes the
// call's asynchronous block (XAsyncComplete with S_OK, whatever the outcome).
//
// Threads: the perform function runs on the thread that dispatches the
// library's task queue; the request and response accessors may be called from
// any thread until the call's block is completed.

#include <cstddef>
#include <cstdint>

#include "launcher/core/io/xal/platform/XTaskQueue.h"

struct HCCallObject;
using HCCallHandle = HCCallObject*;
// Opaque to the application.
struct HCPerformEnvObject;
using HCPerformEnv = HCPerformEnvObject*;

using HCCallPerformFunction = void(HCCallHandle call, XAsyncBlock* asyncBlock, void* context,
                                   HCPerformEnv env);

// Installs the perform function (null removes it). Refused with
// E_XAL_ALREADYINITIALIZED (Xal.h) while the library is initialised.
HRESULT HCSetHttpCallPerformFunction(HCCallPerformFunction* performFunction, void* performContext);

// The method ("GET", "POST", ...) and the address, valid while the call lives.
HRESULT HCHttpCallRequestGetUrl(HCCallHandle call, const char** method, const char** url);
HRESULT HCHttpCallRequestGetRequestBodyBytes(HCCallHandle call, const std::uint8_t** body,
                                             std::uint32_t* bodySize);
HRESULT HCHttpCallRequestGetNumHeaders(HCCallHandle call, std::uint32_t* count);
HRESULT HCHttpCallRequestGetHeaderAtIndex(HCCallHandle call, std::uint32_t index, const char** name,
                                          const char** value);
// Seconds; 0: no limit.
HRESULT HCHttpCallRequestGetTimeout(HCCallHandle call, std::uint32_t* timeoutInSeconds);

HRESULT HCHttpCallResponseAppendResponseBodyBytes(HCCallHandle call, const std::uint8_t* bytes,
                                                  std::size_t count);
HRESULT HCHttpCallResponseSetStatusCode(HCCallHandle call, std::uint32_t statusCode);
HRESULT HCHttpCallResponseSetNetworkErrorCode(HCCallHandle call, HRESULT networkErrorCode,
                                              std::uint32_t platformNetworkErrorCode);
HRESULT HCHttpCallResponseSetHeader(HCCallHandle call, const char* name, const char* value);
