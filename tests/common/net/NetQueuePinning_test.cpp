/*
 * Checks over HTTPS which servers the queue accepts, with public-key pins and without. Requests
 * come from the fixture's pinned() and run one after another on a queue that trusts the loopback
 * service. The service's request count then shows whether a refused connection was dropped before
 * the request was sent.
 */
#include "tests/common/net/NetTestSupport.h"

using namespace vantor::net;
using namespace vantor::net::testing;
using vantor::test::LoopbackService;

namespace {

constexpr const char* wrongPin = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

class NetQueuePinning : public NetQueueTest {
protected:
    LoopbackService service;

    std::shared_ptr<NetRequest> pinned(std::vector<std::string> pins) {
        auto request = requestWithBuffer(service.httpsUrl("/secret"));
        request->pinnedKeys = std::move(pins);
        return request;
    }
};

}  // namespace

TEST_F(NetQueuePinning, AcceptsOnlyAServerKeyThatMatchesAPin) {
    service.serveBytes("/secret", "s");
    NetQueue queue(trusting(service));
    auto right = pinned({service.publicKeyPin()});
    auto wrong = pinned({wrongPin});
    // One matching pin is enough, even behind a wrong one.
    auto eitherOne = pinned({wrongPin, service.publicKeyPin()});
    for (const auto& request : {right, wrong, eitherOne}) {
        runToEnd(queue, request);
    }
    EXPECT_EQ(right->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(bufferOf(*right), "s");
    EXPECT_EQ(eitherOne->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(wrong->result.state, NetRequest::State::Failed);
    EXPECT_EQ(wrong->result.httpCode, 0);
    EXPECT_FALSE(wrong->result.errorText.empty());
    EXPECT_EQ(bufferOf(*wrong), "");
    // Two of three: `right` and `eitherOne` arrived, while `wrong` ended before its request was
    // sent.
    EXPECT_EQ(service.requestCount("/secret"), 2u);
}

TEST_F(NetQueuePinning, VerifiesTheCertificateEvenWithoutPins) {
    service.serveBytes("/secret", "s");
    // Built with default settings, without the trust in the test service that the other test
    // passes in.
    NetQueue untrusting;
    auto request = requestWithBuffer(service.httpsUrl("/secret"));
    runToEnd(untrusting, request);
    EXPECT_EQ(request->result.state, NetRequest::State::Failed);
    EXPECT_EQ(service.requestCount("/secret"), 0u);
}
