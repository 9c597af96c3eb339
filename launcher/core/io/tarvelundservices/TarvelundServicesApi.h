#pragma once
// The client of the maker's services API: exchanges an Xbox identity token for
// a services token (login with Xbox) and posts analytics events with it. Every
// request runs on the shared net queue; answers are read through reflection.
//
//   TarvelundServicesApi api(queue);
//   std::optional<AuthenticationToken> token = api.loginWithXbox(xboxToken).get();
//   api.sendEvents("user_active", {}, *token);
//
// Threads: any thread may call it; the answers are read on the net queue's
// worker and handed over through futures. After construction the client holds
// no mutable state; it shares the queue.

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/src/net/NetQueue.h"
#include "launcher/core/io/tarvelundservices/AuthenticationToken.h"

namespace io::tarvelundservices {

// The build's services address without its trailing "/".
std::string defaultProductionBaseAddress();

struct TarvelundServicesSettings {
    // https, no trailing "/". "tarvelundServicesEnvironment" = "STAGING" selects the staging one.
    std::string productionBaseAddress = defaultProductionBaseAddress();
    std::string stagingBaseAddress = "https://services-staging.vantor.example";
};

class TarvelundServicesApi {
public:
    // Reads the services environment from the launcher settings' store.
    explicit TarvelundServicesApi(std::shared_ptr<vantor::net::NetQueue> queue,
                                  const TarvelundServicesSettings& settings = {});

    // The base address the settings select; empty when it is not https (the
    // bearer token must not travel in the clear), and then every request fails.
    static std::string baseUrl(const TarvelundServicesSettings& settings);

    // Holds a token when the service answered with a readable login.
    std::future<std::optional<AuthenticationToken>> loginWithXbox(const std::string& identityToken);
    // Posts one event; failures are only logged.
    void sendEvents(const std::string& name, std::map<std::string, std::string> data,
                    const AuthenticationToken& token);

    const std::string& baseAddress() const { return baseAddress_; }

private:
    std::shared_ptr<vantor::net::NetQueue> queue_;
    std::string baseAddress_;
};

}  // namespace io::tarvelundservices
