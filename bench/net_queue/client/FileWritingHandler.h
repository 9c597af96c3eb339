#pragma once
// The handler both modes of net_queue_client give each request. Its callbacks
// run on the queue's worker thread; the request owns it, and it owns its file.

#include "common/src/net/NetHandler.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

namespace vantor::bench {

using vantor::net::NetHandler;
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

}  // namespace vantor::bench
