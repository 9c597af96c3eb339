#pragma once
// The least of the account API that the Java game's launcher uses, below
// "<base>/api": a profile's skin list and cape list (empty until a skin is
// uploaded), skin uploads and cape choices, and the security questions of a
// new location (three, until answered), for any bearer token.
//
// Threads: construction on one thread; requests are answered on the
// service's threads.

#include <memory>
#include <string>

#include "tests/fixtures/loopback_service/LoopbackService.h"

namespace local_services {

class AccountApi {
public:
    explicit AccountApi(vantor::test::LoopbackService& service);
    ~AccountApi();
    std::string baseUrl() const;
    // Whether the security questions were answered, and the uploaded skins, as
    // JSON for a later start to take on, and taking them on.
    std::string exportState() const;
    void importState(const std::string& json);

private:
    struct State;
    std::shared_ptr<State> state_;
    vantor::test::LoopbackService& service_;
};

}  // namespace local_services
