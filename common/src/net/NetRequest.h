#pragma once
// One HTTP(S) transfer for the net queue, always held through a shared pointer:
//
//   auto request = std::make_shared<vantor::net::NetRequest>("https://host/file");
//   request->setHandler(handler);
//   auto done = request->getFuture();
//   queue->enqueue(request);
//   done.wait();  // then read request->result
//
// Threads: one thread fills the request before it is enqueued; from then on only
// the queue's worker writes it, except `abort`, which any thread may set to 1.
// Read `result` after the completion future is ready or inside the handler's
// callbacks. The request owns a reference to its handler.

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor::net {

class NetHandler;

class NetRequest {
public:
    enum class Method : std::int32_t { Get = 0, Post = 1, Put = 2, Delete = 3 };
    enum class State : std::int32_t {
        New = 0,
        Succeeded = 1,
        Failed = 2,
        TimedOut = 3,
        Aborted = 4
    };

    // The outcome of the latest attempt; callers copy it out as a whole.
    struct Result {
        State state = State::New;
        // -100: no attempt has finished yet; 0: no response was received.
        std::int32_t httpCode = -100;
        std::string errorText;
        // The status line of the answer now being received (the last one after
        // redirects), so a handler can tell an error page or an ignored range
        // from the body it is handed; 0 until a status line arrives.
        std::int32_t answerStatus = 0;
        // Name as received -> the text after the colon, leading blank and "\r\n" kept.
        std::map<std::string, std::string> responseHeaders;
    };

    explicit NetRequest(std::string url);
    ~NetRequest();
    NetRequest(const NetRequest&) = delete;
    NetRequest& operator=(const NetRequest&) = delete;

    void setHandler(std::shared_ptr<NetHandler> newHandler);
    // A new reference, so a handler outlives the call it is in.
    std::shared_ptr<NetHandler> getHandler() const;
    void setHeader(const std::string& name, const std::string& value);
    void setContentType(const std::string& value);
    // The completion future; it can be taken once.
    std::future<void> getFuture();

    std::string url;
    std::string userAgent = "TarvelundLauncher/1.0";
    std::string body;
    // An entry whose name or value is empty is not sent.
    std::map<std::string, std::string> headers;
    Method method = Method::Get;
    std::atomic<std::int32_t> abort{0};
    std::map<std::string, std::string> cookies;
    // Base64 of SHA-256 digests of the server public keys accepted.
    std::vector<std::string> pinnedKeys;
    std::shared_ptr<NetHandler> handler;
    // Whole-transfer limit; 0 means none.
    std::int32_t timeoutMs = 0;
    // When above 0, ask for the resource from this byte offset on.
    std::int64_t resumeFrom = 0;
    Result result;
    std::promise<void> completion;
};

using NetResult = NetRequest::Result;

}  // namespace vantor::net
