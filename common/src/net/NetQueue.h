#pragma once
// Runs every HTTP(S) transfer on one worker thread, at most six at a time by
// default. Requests are handed over as shared pointers; their handlers decide
// success, failure or retry, and the queue fulfils each request's completion
// when it is finished for good. Destruction lets everything already queued run
// to completion first.
//
//   auto queue = vantor::net::NetQueue::create();
//   queue->enqueue(request);
//
// Threads: enqueue from any thread, handler callbacks included. Destroy the queue
// from any thread but its worker (the destructor joins it). The queue owns its
// worker and the pending attempts; each attempt holds a reference to its request.

#include "common/src/net/NetRequest.h"

#include <functional>
#include <memory>
#include <string>

namespace vantor::net {

// The PEM bundle that new queue settings start with: empty (the library's
// own authorities) unless the process named one for every queue it makes, as
// a local run of the launcher against its own services does. Any thread.
void setDefaultCaBundlePath(std::string path);
std::string defaultCaBundlePath();

struct NetQueueSettings {
    // PEM bundle of the authorities trusted for HTTPS; empty: the library's default.
    // Certificates and host names are always verified.
    std::string caBundlePath = defaultCaBundlePath();
    int maxRunning = 6;
    // A transfer that moves fewer bytes per second than the limit for the given
    // seconds is abandoned as timed out.
    long lowSpeedLimitBytesPerSecond = 30;
    long lowSpeedTimeSeconds = 60;
    // The longest a transfer may take to connect, the TLS handshake included:
    // a server that accepts the connection and never answers ends the attempt
    // as timed out instead of holding it for the library's five minutes.
    long connectTimeoutMs = 15000;
    // The receive buffer of each transfer, so large bodies arrive in fewer and
    // larger pieces; 0 keeps the library's 16 KiB.
    long receiveBufferBytes = 100 * 1024;
    // The longest a pass of the worker waits for activity on its transfers.
    int waitPerPassMs = 1000;
    // The bootstrap and the updater leave out the sealed request dump after an
    // unexpected transfer failure, and skip revocation checks the Windows TLS
    // provider cannot always reach.
    bool dumpFailedRequests = true;
    bool skipRevocationChecksOnSchannel = false;
    // Runs first on the worker thread when it starts, before any transfer; the
    // error-report client marks its own worker so that the failures of sending
    // a report never become reports themselves.
    std::function<void()> workerStarted;
};

struct NetQueuePrivate;

class NetQueue {
public:
    explicit NetQueue(NetQueueSettings settings = {});
    ~NetQueue();
    NetQueue(const NetQueue&) = delete;
    NetQueue& operator=(const NetQueue&) = delete;

    static std::shared_ptr<NetQueue> create(NetQueueSettings settings = {});

    // Queues the request and returns at once; the first call starts the worker.
    void enqueue(std::shared_ptr<NetRequest> request);

    // The host part of an http(s) address; empty when it is none.
    static std::string hostOf(const std::string& url);

private:
    std::unique_ptr<NetQueuePrivate> d;
};

}  // namespace vantor::net
