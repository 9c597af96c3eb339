/*
 * Sends HTTP calls through the context's perform function to a local service and checks both the
 * request that arrived and the fields filled in on the call object. A call is asynchronous: its
 * block is begun, the perform function starts the transfer, and the completion is dispatched by
 * hand on the test's own queue. Only after that are the results read. Failures are covered at
 * three points: before sending, in the service's answer and at the connection.
 */
#include <future>

#include "launcher/core/io/xal/platform/HttpCallObject.h"
#include "launcher/core/io/xal/platform/TaskQueueObject.h"
#include "tests/launcher/core/io/xal/XalTestSupport.h"

namespace {

// Expected both for a 401 answer and for no answer at all, so it marks a failed call and does not
// reflect the actual status.
constexpr HRESULT kBadRequest = static_cast<HRESULT>(0x80190190);

// Performs one hand-made call through the context's perform function and
// waits for its completion on a queue of the test's own.
class XalHttpTest : public xaltest::XalFixture {
protected:
    // With manual dispatch on both ports no callback runs until the test dispatches it, so
    // completions arrive on the test's own thread.
    XalHttpTest() {
        XTaskQueueCreate(XTaskQueueDispatchMode::Manual, XTaskQueueDispatchMode::Manual, &queue);
    }
    ~XalHttpTest() override { XTaskQueueCloseHandle(queue); }

    // Returns the call once its completion has run. The dispatch waits up to 30 seconds and
    // handles one callback, which sets the flag; both are checked, as a dispatch alone would not
    // prove that this block completed.
    std::shared_ptr<HCCallObject> perform(std::string method, std::string url,
                                          HttpHeaderList headers = {}, std::string body = {}) {
        auto call = std::make_shared<HCCallObject>();
        call->method = std::move(method);
        call->url = std::move(url);
        call->headers = std::move(headers);
        call->body = std::move(body);
        call->block.queue = queue;
        // The callback is a plain function pointer and cannot capture, so it reaches the flag
        // through the block's context pointer.
        call->block.context = &completed;
        call->block.callback = [](XAsyncBlock* block) {
            *static_cast<bool*>(block->context) = true;
        };
        completed = false;
        // The block must be begun first, since the perform function completes an operation that is
        // already pending on it.
        xalplatform::beginAsync(&call->block, nullptr);
        io::XalContext::performHttpCall(call.get(), &call->block, context.get(), nullptr);
        EXPECT_TRUE(XTaskQueueDispatch(queue, XTaskQueuePort::Completion, 30000));
        EXPECT_TRUE(completed);
        return call;
    }

    std::shared_ptr<io::XalContext> context = std::make_shared<io::XalContext>(
        fs, temp.root(), io::XalWebViewFactory{}, std::function<void()>{}, settings());
    vantor::test::LoopbackService service;
    XTaskQueueHandle queue = nullptr;
    bool completed = false;
};

TEST_F(XalHttpTest, TheRequestIsSentAsXalDescribesIt) {
    service.serveEcho("/echo");
    // Three headers do not arrive as given: the first "Generic" in the user agent becomes "Win32"
    // while the second stays, the Connection value is not passed on, and of the two X-Request
    // values the last one wins.
    auto call = perform("PUT", service.httpUrl("/echo"),
                        {{"Content-Type", "application/x-www-form-urlencoded"},
                         {"Connection", "Keep-Alive"},
                         {"User-Agent", "XAL Generic Generic/1.0"},
                         {"X-Request", "one"},
                         {"X-Request", "two"}},
                        "a=1&b=2");
    EXPECT_EQ(call->statusCode, 200u);
    EXPECT_EQ(call->networkError, S_OK);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("User-Agent"), "XAL Win32 Generic/1.0");
    EXPECT_NE(requests[0].header("Connection"), "Keep-Alive");
    EXPECT_EQ(requests[0].header("X-Request"), "two");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(call->responseBody.rfind("PUT /echo", 0), 0u);
}

TEST_F(XalHttpTest, AMethodTheQueueCannotSendFailsTheCall) {
    service.serveEcho("/echo");
    // Method names are case sensitive, so "post" is refused like the unsupported "PATCH" and the
    // empty name. The call still completes, with an error and status 0, and nothing reaches the
    // service.
    for (const char* method : {"PATCH", "post", ""}) {
        SCOPED_TRACE(method);
        auto call = perform(method, service.httpUrl("/echo"));
        EXPECT_EQ(call->networkError, E_FAIL);
        EXPECT_EQ(call->statusCode, 0u);
    }
    EXPECT_EQ(service.requestCount("/echo"), 0u);
}

TEST_F(XalHttpTest, FailedAnswersReachXalWithTheirHeadersAndBody) {
    service.handle("/refused", [](const vantor::test::LoopbackRequest&,
                                  vantor::test::LoopbackResponse& response) {
        response.status = 401;
        response.contentType = "application/json";
        // The surrounding blanks are deliberate input: the value must reach the call object
        // trimmed to "expired".
        response.headers.emplace_back("X-Reason", "   expired ");
        response.body = R"({"error":"expired"})";
    });
    auto call = perform("GET", service.httpUrl("/refused"));
    EXPECT_EQ(call->statusCode, 401u);
    // A 401 sets the network error as well, yet the status, headers and body are still handed
    // over, so the caller can read why it was refused.
    EXPECT_EQ(call->networkError, E_FAIL);
    EXPECT_EQ(call->platformNetworkError, static_cast<std::uint32_t>(kBadRequest));
    EXPECT_EQ(call->responseBody, R"({"error":"expired"})");
    bool found = false;
    // The answer may carry other headers too, so the loop looks for this one by name, and the flag
    // catches its absence.
    for (const auto& [name, value] : call->responseHeaders) {
        if (name == "X-Reason") {
            found = true;
            EXPECT_EQ(value, "expired");
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(XalHttpTest, AnUnreachableHostCompletesTheCallWithoutAnswer) {
    std::string address;
    {
        // Destroying the service at the end of the block leaves an address where the connection
        // fails.
        vantor::test::LoopbackService gone;
        address = gone.httpUrl("/nothing");
    }
    auto call = perform("GET", address);
    EXPECT_EQ(call->networkError, E_FAIL);
    EXPECT_EQ(call->platformNetworkError, static_cast<std::uint32_t>(kBadRequest));
    // Either value means that no status was received; -100 stored in the unsigned field reads as
    // 4294967196.
    EXPECT_TRUE(call->statusCode == 0u || call->statusCode == static_cast<std::uint32_t>(-100))
        << call->statusCode;
    EXPECT_TRUE(call->responseHeaders.empty());
}

}  // namespace
