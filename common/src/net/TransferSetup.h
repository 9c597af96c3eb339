#pragma once
// Builds the transfer of one attempt with the queue's fixed options. Worker
// thread only.

#include "common/src/net/NetAction.h"
#include "common/src/net/NetQueue.h"

#include <string>

namespace vantor::net {

// Creates the action's transfer and header list. False, with the reason, when
// the transfer cannot be made safely: then the attempt must fail without a
// transfer. The transfer is left in the action either way, for releaseTransfer().
bool setUpTransfer(NetAction& action, const NetQueueSettings& settings, std::string& failure);

// Stores one received header line as the request's result keeps them.
void storeResponseHeaderLine(NetRequest& request, const char* line, std::size_t length);

}  // namespace vantor::net
