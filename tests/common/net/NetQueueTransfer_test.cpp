/*
 * Sends requests through a queue to a loopback service and compares what the server received with
 * what the result and the handler's buffer hold. Each test first sets up the service's paths, then
 * builds the queue, and reads results only after runToEnd has returned. An echo path sends the
 * request back as text, which Echo splits up so that method, headers and body can be checked. The
 * other tests cover failures, redirects, decoding, resuming and progress.
 */
#include "tests/common/net/NetTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

using namespace vantor::net;
using namespace vantor::net::testing;
using vantor::test::LoopbackRequest;
using vantor::test::LoopbackResponse;
using vantor::test::LoopbackService;

namespace {

// The lines of an echo answer up to the empty line, then the body.
struct Echo {
    std::string requestLine;
    std::vector<std::string> headerLines;
    std::string body;

    // Splits at the first empty line. "GET /a\nX-Tag: v\n\nhi" gives the request line "GET /a",
    // one header line and the body "hi". Without an empty line the whole text is read as request
    // line and headers, and the body stays empty.
    explicit Echo(const std::string& text) {
        auto end = text.find("\n\n");
        body = end == std::string::npos ? std::string() : text.substr(end + 2);
        std::istringstream lines(text.substr(0, end));
        std::getline(lines, requestLine);
        for (std::string line; std::getline(lines, line);) {
            headerLines.push_back(line);
        }
    }

    // Matches the whole line, name and value, with case and spacing as echoed.
    bool hasHeader(const std::string& line) const {
        for (const auto& header : headerLines) {
            if (header == line) {
                return true;
            }
        }
        return false;
    }

    bool hasHeaderNamed(const std::string& name) const {
        for (const auto& header : headerLines) {
            // Compares one character more than the name, the colon, so "X-Empty" does not match a
            // header called "X-Empty-Too".
            if (header.compare(0, name.size() + 1, name + ":") == 0) {
                return true;
            }
        }
        return false;
    }
};

class NetQueueTransfer : public NetQueueTest {
protected:
    LoopbackService service;
};

}  // namespace

TEST_F(NetQueueTransfer, HttpsGetDeliversBodyStatusAndResponseHeaders) {
    LoopbackResponse response;
    response.body = "content";
    response.headers = {{"Set-Cookie", "first=1"}, {"Set-Cookie", "second=2"}, {"X-Tag", "v"}};
    service.serve("/file", response);
    NetQueue queue(trusting(service));

    auto request = requestWithBuffer(service.httpsUrl("/file"));
    runToEnd(queue, request);

    EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(request->result.httpCode, 200);
    EXPECT_EQ(request->result.errorText, "");
    EXPECT_EQ(bufferOf(*request), "content");
    const auto& headers = request->result.responseHeaders;
    // Set-Cookie was sent twice and the later value stands. Values are kept as received, with the
    // space after the colon and the line end, so callers have to trim them.
    EXPECT_EQ(headers.at("Set-Cookie"), " second=2\r\n");
    EXPECT_EQ(headers.at("X-Tag"), " v\r\n");
    // The status line passes by among the headers but must not become an entry.
    EXPECT_EQ(headers.count("HTTP/1.1 200 OK\r\n"), 0u);
}

// With no handler to take it, the body is dropped and the request still succeeds.
TEST_F(NetQueueTransfer, ARequestWithoutHandlerStillRuns) {
    service.serveBytes("/plain", "dropped");
    NetQueue queue(trusting(service));
    auto request = std::make_shared<NetRequest>(service.httpUrl("/plain"));
    runToEnd(queue, request);
    EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(service.requestCount("/plain"), 1u);
}

TEST_F(NetQueueTransfer, SendsMethodBodyHeadersCookiesAndUserAgent) {
    service.serveEcho("/echo");
    NetQueue queue(trusting(service));
    struct Case {
        NetRequest::Method method;
        const char* name;
        // The body is set for all four methods, but only Post and Put may send it.
        bool sendsBody;
    };
    const Case cases[] = {
        {NetRequest::Method::Get, "GET", false},
        {NetRequest::Method::Post, "POST", true},
        {NetRequest::Method::Put, "PUT", true},
        {NetRequest::Method::Delete, "DELETE", false},
    };
    for (const Case& c : cases) {
        auto request = requestWithBuffer(service.httpsUrl("/echo?n=1"));
        request->method = c.method;
        request->body = "{\"a\":1}";
        request->setContentType("application/json");
        // A header with an empty value must not be sent at all. The nameless one below must not
        // keep the request from succeeding.
        request->setHeader("X-Empty", "");
        request->setHeader("", "nameless");
        request->cookies = {{"session", "s1"}, {"theme", "dark"}};
        request->userAgent = "Tester/2";
        runToEnd(queue, request);

        Echo echo(bufferOf(*request));
        EXPECT_EQ(echo.requestLine, std::string(c.name) + " /echo?n=1") << c.name;
        EXPECT_EQ(echo.body, c.sendsBody ? "{\"a\":1}" : "") << c.name;
        EXPECT_TRUE(echo.hasHeader("Content-Type: application/json")) << c.name;
        // All cookies travel in one header, joined by "; ".
        EXPECT_TRUE(echo.hasHeader("Cookie: session=s1; theme=dark")) << bufferOf(*request);
        EXPECT_TRUE(echo.hasHeader("User-Agent: Tester/2")) << c.name;
        EXPECT_FALSE(echo.hasHeaderNamed("X-Empty")) << c.name;
        EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
    }
}

// An answer with an error status is a complete transfer: the state is Failed, but the error text
// stays empty and the body is still delivered. Callers tell the two kinds of failure apart by the
// status and the text.
TEST_F(NetQueueTransfer, HttpErrorsFailWithTheirStatusAndNoErrorText) {
    const int statuses[] = {400, 403, 404, 500, 503};
    for (int status : statuses) {
        service.serveStatus("/status/" + std::to_string(status), status, "problem");
    }
    NetQueue queue(trusting(service));
    for (int status : statuses) {
        auto request = requestWithBuffer(service.httpUrl("/status/" + std::to_string(status)));
        runToEnd(queue, request);
        EXPECT_EQ(request->result.state, NetRequest::State::Failed) << status;
        EXPECT_EQ(request->result.httpCode, status);
        EXPECT_EQ(request->result.errorText, "") << status;
        EXPECT_EQ(bufferOf(*request), "problem") << status;
    }
}

TEST_F(NetQueueTransfer, TheHandlerHasTheLastWordOnTheState) {
    service.serveStatus("/missing", 404);
    service.serveBytes("/fine", "ok");
    NetQueue queue(trusting(service));

    // Gives a fixed answer whatever the status was, so the state can only come from the handler.
    struct Verdict : NetHandler {
        FinishAction answer;
        explicit Verdict(FinishAction a) : answer(a) {}
        FinishAction finished(NetRequest&) override { return answer; }
    };
    auto finalized = std::make_shared<NetRequest>(service.httpUrl("/missing"));
    finalized->setHandler(std::make_shared<Verdict>(NetHandler::FinishAction::Finalize));
    auto failed = std::make_shared<NetRequest>(service.httpUrl("/fine"));
    failed->setHandler(std::make_shared<Verdict>(NetHandler::FinishAction::Fail));
    runToEnd(queue, finalized);
    runToEnd(queue, failed);

    // Finalize turns a 404 into Succeeded and Fail turns a 200 into Failed. The status code keeps
    // what the server sent in both cases.
    EXPECT_EQ(finalized->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(finalized->result.httpCode, 404);
    EXPECT_EQ(failed->result.state, NetRequest::State::Failed);
    EXPECT_EQ(failed->result.httpCode, 200);
}

TEST_F(NetQueueTransfer, TransferFailuresEndAsFailedWithTheLibrarysText) {
    service.serveDropMidBody("/drop", std::string(100000, 'd'), 1000);
    NetQueue queue(trusting(service));

    struct Refusing : DownloadToStringBufferHandler {
        // Refuses the first piece of the body, which ends the transfer from the receiving side.
        int write(NetRequest&, const char*, std::size_t) override { return 1; }
    };
    service.serveBytes("/bytes", "abc");
    auto refused = std::make_shared<NetRequest>(service.httpUrl("/bytes"));
    refused->setHandler(std::make_shared<Refusing>());
    auto dropped = requestWithBuffer(service.httpUrl("/drop"));
    auto unreachable =
        requestWithBuffer("http://127.0.0.1:" + std::to_string(closedPort()) + "/nothing");
    for (const auto& request : {refused, dropped, unreachable}) {
        runToEnd(queue, request);
        EXPECT_EQ(request->result.state, NetRequest::State::Failed) << request->url;
        EXPECT_FALSE(request->result.errorText.empty()) << request->url;
    }
    // The status had arrived before the handler refused the body, so it stays in the result. The
    // unreachable server never sent one, which leaves 0.
    EXPECT_EQ(refused->result.httpCode, 200);
    EXPECT_EQ(unreachable->result.httpCode, 0);
    // Part of the body may already be in the buffer when the connection breaks, so a failed
    // request's buffer must not be taken for a whole answer.
    EXPECT_LT(bufferOf(*dropped).size(), 100000u);
}

TEST_F(NetQueueTransfer, DecodesGzipBodies) {
    std::string plain;
    // Makes 18890 bytes of numbered lines: 70 for 0 to 9, 720 up to 99, 8100 up to 999 and 10000
    // for the rest. A missing or misplaced piece would show in the comparison.
    for (int i = 0; i < 2000; ++i) {
        plain += "line " + std::to_string(i) + "\n";
    }
    service.serveGzip("/packed", plain);
    NetQueue queue(trusting(service));
    auto request = requestWithBuffer(service.httpsUrl("/packed"));
    runToEnd(queue, request);
    EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
    // The header still says gzip although the buffer holds the decoded text, so a handler must not
    // unpack the body again.
    EXPECT_EQ(request->result.responseHeaders.at("Content-Encoding"), " gzip\r\n");
    EXPECT_EQ(bufferOf(*request), plain);
    EXPECT_NE(service.requests().front().header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(NetQueueTransfer, FollowsHttpRedirectsAndRefusesOtherSchemes) {
    service.serveBytes("/target", "arrived");
    service.serveRedirect("/hop2", service.httpsUrl("/target"), 301);
    // The chain goes from /hop1 by 302 to /hop2 over HTTP, then by 301 to /target over HTTPS, so
    // it also crosses from one scheme to the other.
    service.serveRedirect("/hop1", service.httpUrl("/hop2"), 302);
    service.serveRedirect("/to-file", "file:///etc/passwd");
    service.serveRedirect("/to-ftp", "ftp://127.0.0.1:" + std::to_string(closedPort()) + "/x");
    NetQueue queue(trusting(service));

    auto followed = requestWithBuffer(service.httpUrl("/hop1"));
    runToEnd(queue, followed);
    EXPECT_EQ(followed->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(followed->result.httpCode, 200);
    EXPECT_EQ(bufferOf(*followed), "arrived");
    // Headers of all hops go into the same map. The Location of /hop1 is replaced by that of
    // /hop2, and the final 200 leaves it in place.
    EXPECT_EQ(followed->result.responseHeaders.at("Location"),
              " " + service.httpsUrl("/target") + "\r\n");

    for (const char* path : {"/to-file", "/to-ftp"}) {
        auto refused = requestWithBuffer(service.httpUrl(path));
        runToEnd(queue, refused);
        EXPECT_EQ(refused->result.state, NetRequest::State::Failed) << path;
        EXPECT_FALSE(refused->result.errorText.empty()) << path;
        EXPECT_EQ(bufferOf(*refused), "") << path;
    }
    // The limit on schemes holds for the request's own URL too, not only for redirects.
    auto direct = requestWithBuffer("file:///etc/hostname");
    runToEnd(queue, direct);
    EXPECT_EQ(direct->result.state, NetRequest::State::Failed);
}

TEST_F(NetQueueTransfer, ResumesFromAnOffset) {
    service.serveBytes("/resumable", "0123456789abcdef");
    NetQueue queue(trusting(service));
    auto request = requestWithBuffer(service.httpUrl("/resumable"));
    // Skips ten of the sixteen bytes. The open range "bytes=10-" asks for the rest, and the 206
    // answer brings the six bytes "abcdef".
    request->resumeFrom = 10;
    runToEnd(queue, request);
    EXPECT_EQ(request->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(request->result.httpCode, 206);
    EXPECT_EQ(bufferOf(*request), "abcdef");
    EXPECT_EQ(service.requests().front().header("Range"), "bytes=10-");
}

TEST_F(NetQueueTransfer, ReportsProgressOfUploadAndDownload) {
    service.serveEcho("/echo");
    NetQueue queue(trusting(service));
    struct Watching : DownloadToStringBufferHandler {
        std::int64_t lastCurrent = 0;
        std::int64_t lastTotal = 0;
        // Keeps only the latest report, which after the run is the final one.
        void progress(NetRequest&, std::int64_t current, std::int64_t total) override {
            lastCurrent = current;
            lastTotal = total;
        }
    };
    auto watching = std::make_shared<Watching>();
    auto request = std::make_shared<NetRequest>(service.httpUrl("/echo"));
    request->method = NetRequest::Method::Post;
    request->body = std::string(300000, 'u');
    request->setHandler(watching);
    runToEnd(queue, request);
    ASSERT_EQ(request->result.state, NetRequest::State::Succeeded);
    // Upload and download are added into one figure. The echo also contains the request line and
    // headers, so the download is larger than the 300000 bytes sent and its size is taken from the
    // buffer.
    auto expected = static_cast<std::int64_t>(request->body.size() + watching->buffer.size());
    // At the end, current and total must agree, so a progress display built on them reaches its
    // full length.
    EXPECT_EQ(watching->lastCurrent, expected);
    EXPECT_EQ(watching->lastTotal, expected);
}
