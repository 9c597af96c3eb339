// The net queue's side of bench/net_queue, a program of its own so that it
// loads only what a program downloading with the queue needs (not the test
// servers of the bench): downloads every "url output" line of the list and
// exits with 0 when all succeeded.
//
//   net_queue_client LIST [CA_BUNDLE]

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using vantor::net::NetHandler;
using vantor::net::NetQueue;
using vantor::net::NetRequest;

// Streams the body into one file, as the download handlers of game files do:
// the file is opened with the first piece of the body.
class FileWritingHandler : public NetHandler {
public:
    explicit FileWritingHandler(std::string file) : path_(std::move(file)) {}
    ~FileWritingHandler() override { close(); }

    int write(NetRequest&, const char* data, std::size_t count) override {
        if (!file_) {
            file_ = std::fopen(path_.c_str(), "wb");
        }
        return file_ && std::fwrite(data, 1, count, file_) == count ? 0 : 1;
    }

    FinishAction finished(NetRequest& request) override {
        if (!file_) {
            file_ = std::fopen(path_.c_str(), "wb");
        }
        const bool written = file_ && close();
        return written ? NetHandler::finished(request) : FinishAction::Fail;
    }

private:
    bool close() {
        const bool closed = !file_ || std::fclose(file_) == 0;
        file_ = nullptr;
        return closed;
    }

    std::string path_;
    std::FILE* file_ = nullptr;
};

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
    for (auto& future : done) {
        future.wait();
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
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: net_queue_client LIST [CA_BUNDLE]\n";
        return 2;
    }
    return runClient(argv[1], argc == 3 ? argv[2] : "");
}
