#pragma once
// net_queue_client's memory mode: what a request costs while it waits in the
// queue. Runs on the calling thread; the queue it makes is its own.

#include <string>

namespace vantor::bench {

// Holds the queue's worker inside the first transfer (the served address
// `gateUrl`), queues `count` requests for "<base>/files/<i>.bin", each with
// its own file handler as a real download has, and prints the heap bytes per
// queued request, measured with mallinfo2 before and after; then aborts them
// all and waits until each has finished. 0 unless the first transfer never
// started.
int measureQueuedMemory(int count, const std::string& gateUrl, const std::string& base);

}  // namespace vantor::bench
