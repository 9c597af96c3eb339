#pragma once

namespace vantor::net {

// Starts the HTTP library once per process; false when it cannot be used. Call
// it at start-up, before any request is queued.
bool initNetworking();

}  // namespace vantor::net
