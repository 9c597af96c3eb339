#pragma once
// Where the Java game's legacy account operations find their two services:
// the authentication service (user name and password, token checks) and the
// account API that keeps a user's secured locations. The defaults are the
// product's; tests point them at local services. A plain value.

#include <cstdint>
#include <string>

namespace controller {

struct LegacyAccountSettings {
    // Scheme and host of the authentication service, no trailing path.
    std::string authenticationBaseUrl = "https://authserver.vantor.example";
    // Every account API path is appended to this.
    std::string accountApiBaseUrl = "https://api.vantor.net";
    // Limit of each request to either service.
    std::int32_t requestTimeoutMs = 20000;
};

}  // namespace controller
