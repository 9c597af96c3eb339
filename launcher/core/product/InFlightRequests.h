#pragma once
// The net requests one owner has in flight, so that stopping the owner can
// abort them instead of waiting for a slow or silent service. Once cancelled,
// every request added later is aborted at once.
//
// Threads: any; add() and cancelAll() take the object's lock. Holds only weak
// references: a finished request goes with its last holder.

#include <memory>
#include <mutex>
#include <vector>

#include "common/src/net/NetRequest.h"

namespace product {

class InFlightRequests {
public:
    // False when cancelAll() came first: the request is aborted already and
    // should not be enqueued.
    bool add(const std::shared_ptr<vantor::net::NetRequest>& request);
    // Aborts every request added so far and every later one.
    void cancelAll();
    bool cancelled() const;

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<std::weak_ptr<vantor::net::NetRequest>> requests_;
};

}  // namespace product
