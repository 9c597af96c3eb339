#pragma once
// The services login's result, kept in memory only; a plain value.

#include <chrono>
#include <string>

namespace io::tarvelundservices {

struct AuthenticationToken {
    using Clock = std::chrono::steady_clock;

    std::string username;
    std::string accessToken;
    std::string refreshToken;
    Clock::time_point expiresAt;

    // Expired, or expiring within the next minute.
    bool isExpired() const { return expiresAt < Clock::now() + std::chrono::seconds(60); }
};

}  // namespace io::tarvelundservices
