#pragma once
// The client of the legacy authentication service (user name and password):
// authenticate, refresh and validate, each one blocking POST of a JSON body,
// condensed into an EndpointStatus.
//
//   AccountResponse account;
//   if (EndpointAPI::authenticate(queue, account, name, password, clientToken) ==
//       EndpointStatus::Success) { ...merge the account... }
//
// Threads: any thread but the net queue's worker; each call blocks until its
// transfer ended (20 s at most, plus the time it waits in the queue). The
// calls keep no state and may run at once. The password travels in the
// request body only and is never logged.

#include <cstdint>
#include <optional>
#include <string>

#include "common/src/net/NetQueue.h"
#include "common/src/net/NetRequest.h"
#include "launcher/core/model/AccountResponse.h"

enum class EndpointStatus : std::int32_t {
    Success = 0,
    InvalidResponse = 1,
    InvalidCredentials = 2,
    ConnectionOffline = 3,
};

namespace EndpointAPI {

struct EndpointSettings {
    // Scheme and host, no trailing path.
    std::string baseAddress = "https://authserver.vantor.example";
    std::int32_t timeoutMs = 20000;
};

EndpointStatus authenticate(vantor::net::NetQueue& queue, AccountResponse& response,
                            const std::string& username, const std::string& password,
                            const std::optional<std::string>& clientToken,
                            const EndpointSettings& settings = {});
// Note the order: the client token before the access token.
EndpointStatus refresh(vantor::net::NetQueue& queue, AccountResponse& response,
                       const std::string& clientToken, const std::string& accessToken,
                       const EndpointSettings& settings = {});
EndpointStatus validate(vantor::net::NetQueue& queue, const std::string& clientToken,
                        const std::string& accessToken, const EndpointSettings& settings = {});

EndpointStatus handleFailure(vantor::net::NetResult result);
// True when the text could be read (members nobody claims are tolerated).
bool parseAccountResponse(AccountResponse& response, const std::string& text);

}  // namespace EndpointAPI
