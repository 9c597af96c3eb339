#include "launcher/core/product/InFlightRequests.h"

#include <algorithm>

namespace product {

bool InFlightRequests::add(const std::shared_ptr<vantor::net::NetRequest>& request) {
    std::lock_guard guard(mutex_);
    if (cancelled_) {
        request->abort = 1;
        return false;
    }
    // Finished requests are forgotten here, so the list stays as long as
    // what is really in flight.
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(),
                                   [](const auto& held) { return held.expired(); }),
                    requests_.end());
    requests_.push_back(request);
    return true;
}

void InFlightRequests::cancelAll() {
    std::lock_guard guard(mutex_);
    cancelled_ = true;
    for (const auto& held : requests_) {
        if (auto request = held.lock()) {
            request->abort = 1;
        }
    }
    requests_.clear();
}

bool InFlightRequests::cancelled() const {
    std::lock_guard guard(mutex_);
    return cancelled_;
}

}  // namespace product
