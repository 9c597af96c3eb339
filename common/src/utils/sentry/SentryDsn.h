#pragma once
// The address of the error-report service: scheme, public key, host and
// project id, with the addresses derived from them. Immutable after
// construction, so any thread may read it.

#include <string>

namespace sentry {

struct SentryDsn {
    SentryDsn(std::string scheme, std::string publicKey, std::string host, std::string project);

    // The address this build is configured with: its scheme ("https"), key,
    // host and project number.
    static SentryDsn fromBuildSettings();

    std::string scheme;
    std::string publicKey;
    std::string host;
    std::string project;
    // scheme "://" host
    std::string baseUrl;
    // baseUrl "/api/" project "/store/"; nothing is escaped.
    std::string storeUrl;
    // All four parts are given; an invalid address never sends anything.
    bool valid = false;
};

}  // namespace sentry
