// The net queue's side of bench/net_queue, a program of its own so that it
// loads only what a program downloading with the queue needs (not the test
// servers of the bench): downloads every "url output" line of the list and
// exits with 0 when all succeeded. With --queued it measures instead what a
// request costs while it waits in the queue (QueuedMemory.h).
//
//   net_queue_client LIST [CA_BUNDLE]
//   net_queue_client --queued COUNT GATE_URL BASE_URL

#include "bench/net_queue/client/FileWritingHandler.h"
#include "bench/net_queue/client/QueuedMemory.h"
#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantor::bench::FileWritingHandler;
using vantor::net::NetQueue;
using vantor::net::NetRequest;

int runClient(const std::string& list, const std::string& caBundle) {
    if (!vantor::net::initNetworking()) {
        std::cerr << "networking could not be started\n";
        return 1;
    }
    std::ifstream in(list);
    std::vector<std::shared_ptr<NetRequest>> requests;
    std::vector<std::future<void>> done;
    vantor::net::NetQueueSettings settings;
    settings.caBundlePath = caBundle;
    NetQueue queue(settings);
    std::string url;
    std::string output;
    while (in >> url >> output) {
        auto request = std::make_shared<NetRequest>(url);
        request->setHandler(std::make_shared<FileWritingHandler>(output));
        done.push_back(request->getFuture());
        requests.push_back(request);
        queue.enqueue(request);
    }
    // From the last queued on: the queue runs them in order, so the caller
    // wakes about once rather than for every finished download.
    for (auto future = done.rbegin(); future != done.rend(); ++future) {
        future->wait();
    }
    for (const auto& request : requests) {
        if (request->result.state != NetRequest::State::Succeeded) {
            std::cerr << "queue download failed: " << request->url << " "
                      << request->result.errorText << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--queued") {
        if (!vantor::net::initNetworking()) {
            std::cerr << "networking could not be started\n";
            return 1;
        }
        return vantor::bench::measureQueuedMemory(std::max(1, std::atoi(argv[2])), argv[3],
                                                  argv[4]);
    }
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: net_queue_client LIST [CA_BUNDLE] | --queued COUNT GATE_URL "
                     "BASE_URL\n";
        return 2;
    }
    return runClient(argv[1], argc == 3 ? argv[2] : "");
}
