/*
 * Checks that a handler can already read the answer's HTTP status from the request while the body
 * arrives, for whole, resumed, missing and redirected files. StatusAtWrite notes the status at
 * each piece, and the test compares the notes once the transfer has ended.
 */
#include "tests/common/net/NetTestSupport.h"

#include <string>
#include <vector>

using namespace vantor::net;
using namespace vantor::net::testing;

namespace {

// Notes the answer's status each time a piece of its body arrives.
struct StatusAtWrite : DownloadToStringBufferHandler {
    std::vector<std::int32_t> seen;
    int write(NetRequest& request, const char* data, std::size_t count) override {
        seen.push_back(request.result.answerStatus);
        return DownloadToStringBufferHandler::write(request, data, count);
    }
};

class NetQueueAnswerStatus : public NetQueueTest {};

TEST_F(NetQueueAnswerStatus, HandlersKnowTheStatusWhileTheBodyArrives) {
    vantor::test::LoopbackService service;
    service.serveBytes("/file", std::string(3000, 'f'));
    service.serveStatus("/missing", 404, "no such file");
    service.serveRedirect("/moved", service.httpUrl("/file"));
    NetQueue queue(trusting(service));

    struct Case {
        std::string path;
        std::int64_t resumeFrom;
        std::int32_t status;
    };
    // Resuming at byte 1000 of 3000 gives a partial answer, 206. The moved path must show the 200
    // of its target, not the redirect's own status.
    const Case cases[] = {
        {"/file", 0, 200}, {"/file", 1000, 206}, {"/missing", 0, 404}, {"/moved", 0, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " from " + std::to_string(c.resumeFrom));
        auto request = std::make_shared<NetRequest>(service.httpUrl(c.path));
        auto handler = std::make_shared<StatusAtWrite>();
        request->setHandler(handler);
        request->resumeFrom = c.resumeFrom;
        runToEnd(queue, request);
        // With no notes at all the loop below would pass without checking anything.
        ASSERT_FALSE(handler->seen.empty());
        for (std::int32_t status : handler->seen) {
            EXPECT_EQ(status, c.status);
        }
    }
}

}  // namespace
