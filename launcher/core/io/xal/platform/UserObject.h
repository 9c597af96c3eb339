#pragma once
// The library's side of a user handle. Internal to the platform layer.
//
// Threads: `lock` guards every field but `references`.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "launcher/core/io/xal/platform/IdentityProtocol.h"
#include "launcher/core/io/xal/platform/Xal.h"

struct XalUserObject {
    using Clock = std::chrono::steady_clock;

    // Each handle given out and the library's own hold count one.
    std::atomic<int> references{1};

    std::mutex lock;
    xalplatform::identity::SignedInAccount account;
    XalUserState state = XalUserState::SignedIn;
    std::string accessToken;
    Clock::time_point accessTokenExpiry;
    std::string refreshToken;
    // Address -> relying-party token and its expiry.
    std::map<std::string, std::pair<std::string, Clock::time_point>> relyingPartyTokens;
};

namespace xalplatform {

// One more reference; the same handle.
XalUserObject* retainUser(XalUserObject* user);

}  // namespace xalplatform
