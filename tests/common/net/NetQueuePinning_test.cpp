#include "common/src/net/HttpLibraryTable.h"
#include "tests/common/net/NetTestSupport.h"

#include <cstdarg>

using namespace vantor::net;
using namespace vantor::net::testing;
using vantor::test::LoopbackService;

namespace {

constexpr const char* wrongPin = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// Stands in for a library built without public-key pinning: it refuses that one
// option and passes every other on by its argument type.
CURLcode setOptionWithoutPinning(CURL* easy, CURLoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option == CURLOPT_PINNEDPUBLICKEY) {
        result = CURLE_NOT_BUILT_IN;
    } else if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, curl_off_t));
    } else {
        result = (curl_easy_setopt)(easy, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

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
    EXPECT_EQ(service.requestCount("/secret"), 2u);
}

TEST_F(NetQueuePinning, VerifiesTheCertificateEvenWithoutPins) {
    service.serveBytes("/secret", "s");
    NetQueue untrusting;
    auto request = requestWithBuffer(service.httpsUrl("/secret"));
    runToEnd(untrusting, request);
    EXPECT_EQ(request->result.state, NetRequest::State::Failed);
    EXPECT_EQ(service.requestCount("/secret"), 0u);
}

TEST_F(NetQueuePinning, ARefusedPinOptionFailsTheRequestInsteadOfGoingOnUnpinned) {
    service.serveBytes("/secret", "s");
    HttpLibraryTable& table = httpLibraryTable();
    auto original = table.easySetopt;
    table.easySetopt = &setOptionWithoutPinning;
    auto refused = pinned({service.publicKeyPin()});
    auto unpinned = requestWithBuffer(service.httpsUrl("/secret"));
    {
        NetQueue queue(trusting(service));
        runToEnd(queue, refused);
        runToEnd(queue, unpinned);
    }
    table.easySetopt = original;

    EXPECT_EQ(refused->result.state, NetRequest::State::Failed);
    EXPECT_EQ(refused->result.httpCode, 0);
    EXPECT_NE(refused->result.errorText.find("pinning"), std::string::npos);
    EXPECT_EQ(unpinned->result.state, NetRequest::State::Succeeded);
    EXPECT_EQ(service.requestCount("/secret"), 1u);
}
