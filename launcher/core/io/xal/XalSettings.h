#pragma once
// The launcher's identity towards XAL and where XAL signs in; plain values.

#include <cstdint>
#include <string>

#include "common/src/net/NetQueue.h"

namespace io {

struct XalSettings {
    // 16 hexadecimal digits.
    std::string clientId = "00000000441CC96B";
    std::uint32_t titleId = 896928775;
    std::string identityServiceAddress = "https://login.vantor.example";
    // The queue that carries XAL's HTTP calls.
    vantor::net::NetQueueSettings netQueue;
};

}  // namespace io
