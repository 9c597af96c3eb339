#pragma once
// How the worker classifies a finished transfer before it sets the request state.

#include "common/src/net/NetRequest.h"

#include <curl/curl.h>

#include <string>

namespace vantor::net {

enum class TransferOutcome : int {
    Ok = 0,
    TransferFailed = 1,
    HttpError = 2,
    TimedOut = 3,
    WriteFailed = 4,
    Aborted = 6,
};

// From the library's result code, its error text and the HTTP status.
TransferOutcome classifyTransfer(CURLcode code, const std::string& errorText, long httpCode);

NetRequest::State stateOf(TransferOutcome outcome);

}  // namespace vantor::net
