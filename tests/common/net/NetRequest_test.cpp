/*
 * Checks the request, handler and host-parsing pieces without running a transfer. Request states
 * are set by hand and handlers are called directly, in the order write then finished, so the
 * outcomes don't depend on a network. The host table is compared twice, with the queue's own
 * parser and with a regular expression that defines the result.
 */
#include "common/src/net/NetHandler.h"
#include "common/src/net/NetQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>

using vantor::net::DownloadToPromiseHandler;
using vantor::net::DownloadToStringBufferHandler;
using vantor::net::NetHandler;
using vantor::net::NetQueue;
using vantor::net::NetRequest;

TEST(NetRequest, StartsNewWithItsDefaults) {
    NetRequest request("https://example.invalid/x");
    EXPECT_EQ(request.url, "https://example.invalid/x");
    EXPECT_EQ(request.userAgent, "TarvelundLauncher/1.0");
    EXPECT_EQ(request.method, NetRequest::Method::Get);
    EXPECT_EQ(request.result.state, NetRequest::State::New);
    EXPECT_EQ(request.result.httpCode, -100);
    EXPECT_TRUE(request.result.errorText.empty());
    EXPECT_EQ(request.abort.load(), 0);
    EXPECT_EQ(request.timeoutMs, 0);
    EXPECT_EQ(request.resumeFrom, 0);
    EXPECT_EQ(request.getHandler(), nullptr);

    request.setHeader("X-A", "1");
    // The second value for a header name replaces the first, and the content type is kept in the
    // same map under "Content-Type".
    request.setHeader("X-A", "2");
    request.setContentType("application/json");
    EXPECT_EQ(request.headers.at("X-A"), "2");
    EXPECT_EQ(request.headers.at("Content-Type"), "application/json");
}

TEST(NetHandler, BaseFinalizesOnlySucceededAttempts) {
    struct Case {
        NetRequest::State state;
        NetHandler::FinishAction expected;
    };
    const Case cases[] = {
        {NetRequest::State::Succeeded, NetHandler::FinishAction::Finalize},
        {NetRequest::State::Failed, NetHandler::FinishAction::Fail},
        {NetRequest::State::TimedOut, NetHandler::FinishAction::Fail},
        {NetRequest::State::Aborted, NetHandler::FinishAction::Fail},
        {NetRequest::State::New, NetHandler::FinishAction::Fail},
    };
    NetHandler handler;
    NetRequest request("http://127.0.0.1/");
    EXPECT_EQ(handler.write(request, "ab", 2), 0);
    // One handler and one request serve all five states, so the decision has to come from the
    // state set just before the call.
    for (const Case& c : cases) {
        request.result.state = c.state;
        EXPECT_EQ(handler.finished(request), c.expected) << static_cast<int>(c.state);
    }
}

TEST(NetHandler, PromiseHandlerHandsOverTheBufferAndNeedsAFinishFunction) {
    NetRequest request("http://127.0.0.1/");
    // The finish function gets the promise and the collected body. It must set the promise itself,
    // or the get() below would block.
    DownloadToPromiseHandler<std::optional<std::string>> handler(
        [](std::promise<std::optional<std::string>>& promise, NetRequest&,
           const std::string& body) {
            promise.set_value(body);
            return NetHandler::FinishAction::Finalize;
        });
    auto value = handler.getFuture();
    handler.write(request, "he", 2);
    // Chunks are joined in call order: "he" and "llo" give "hello".
    handler.write(request, "llo", 3);
    EXPECT_EQ(handler.finished(request), NetHandler::FinishAction::Finalize);
    EXPECT_EQ(value.get(), std::optional<std::string>("hello"));

    DownloadToPromiseHandler<void> empty;
    // Without a finish function, finished() calls an empty std::function, which throws.
    EXPECT_THROW(empty.finished(request), std::bad_function_call);
}

TEST(NetQueue, HostOfTakesTheHostPartOfHttpAddresses) {
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"https://content.example/v1/x.json", "content.example"},
        {"http://user@127.0.0.1:8080/a", "127.0.0.1"},
        // A colon in the user part is not taken for user information.
        {"http://user:pw@127.0.0.1:8080/a", "user"},
        {"http://host", "host"},
        {"ftp://host/a", ""},
        {"not an address", ""},
        // The last '@' with a host after it ends the user part.
        {"http://a@b@c/x", "c"},
        {"http://a@b@/x", "b@"},
        {"http://a@/x", "a@"},
        {"http://@host/x", "@host"},
        {"http://@@h", "h"},
        {"https://", ""},
        {"http:///x", ""},
        {"HTTP://host/x", ""},
        {"http://host/a\nb", ""},
        {"http://ho\nst/a", "ho\nst"},
    };
    // The whole-text pattern the host is defined by; the queue reads it by hand.
    const std::regex pattern("https?://([^/:]+@)?([^/:]+).*");
    for (const Case& c : cases) {
        EXPECT_EQ(NetQueue::hostOf(c.url), c.host) << c.url;
        std::smatch match;
        const std::string url = c.url;
        // regex_match needs the whole text and '.' doesn't match a newline, so "/a\nb" gives no
        // host, while the host class [^/:] does accept one.
        EXPECT_EQ(std::regex_match(url, match, pattern) ? match[2].str() : "", c.host) << c.url;
    }
}
