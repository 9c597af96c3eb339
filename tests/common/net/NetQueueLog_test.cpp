// The queue's log lines are what an operator reads when a download goes wrong,
// so their texts and their order are part of its behaviour.

#include "tests/common/net/NetTestSupport.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/common/utils/sentry/logsites/RecordingReceiver.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace vantor::net;
using namespace vantor::net::testing;
using vantor::test::LoopbackService;

namespace {

// The queue's own lines only, message part without the header.
std::vector<std::string> queueMessages(const std::vector<std::string>& lines) {
    // Cuts behind the "] " that closes the header: "[Info: ...] NetQueue: Done." becomes
    // "NetQueue: Done.". Lines without the queue's prefix are dropped, and the order is kept.
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
        auto at = line.find("] NetQueue: ");
        if (at != std::string::npos) {
            messages.push_back(line.substr(at + 2));
        }
    }
    return messages;
}

// Compares whole messages, so a message with extra text before or after does not count.
bool hasMessage(const std::vector<std::string>& messages, const std::string& message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// True when `expected` occurs in `messages` in this order, other lines between.
bool inOrder(const std::vector<std::string>& messages, const std::vector<std::string>& expected) {
    auto next = messages.begin();
    for (const std::string& message : expected) {
        next = std::find(next, messages.end(), message);
        if (next == messages.end()) {
            return false;
        }
        // Steps past the match, so a message expected twice must also occur twice. With messages
        // A, B, C, expecting A, C holds, while C, A fails because the search for A starts behind
        // C.
        ++next;
    }
    return true;
}

// Returns the first match with its header still on, so that the caller can check the level. The
// pointer leads into `lines` and is good only while that vector lives unchanged; it is null when
// nothing matches.
const std::string* lineEndingWith(const std::vector<std::string>& lines, const std::string& tail) {
    for (const std::string& line : lines) {
        if (line.ends_with(tail)) {
            return &line;
        }
    }
    return nullptr;
}

class NetQueueLog : public NetQueueTest {
protected:
    LoopbackService service;
};

// Answers Retry until `retries` is used up, then gives `answer`. With Finalize and 1, the first
// call returns Retry and the second Finalize.
struct Verdict : NetHandler {
    FinishAction answer;
    int retries;
    Verdict(FinishAction a, int retryCount = 0) : answer(a), retries(retryCount) {}
    FinishAction finished(NetRequest&) override {
        if (retries > 0) {
            --retries;
            return FinishAction::Retry;
        }
        return answer;
    }
};

}  // namespace

TEST_F(NetQueueLog, AQueueThatNeverRanShutsDownWithoutWaiting) {
    // Opened before the queue is built, because the first expected line comes from setting up.
    CapturedLines log;
    { NetQueue queue(trusting(service)); }
    // Compared as a whole list, so a line about starting or awaiting a worker would fail the test.
    // Without a request there is no worker to wait for.
    const std::vector<std::string> expected = {"NetQueue: Setting up.",
                                               "NetQueue: Initiating shutdown."};
    EXPECT_EQ(queueMessages(log.lines()), expected);
}

TEST_F(NetQueueLog, OneRequestFromStartToShutdown) {
    service.serveBytes("/file", "x");
    const std::string url = service.httpUrl("/file");
    CapturedLines log;
    {
        NetQueue queue(trusting(service));
        auto request = requestWithBuffer(url);
        runToEnd(queue, request);
    }
    // Read after the queue's scope has closed, since the last four expected lines belong to the
    // shutdown.
    auto messages = queueMessages(log.lines());
    EXPECT_TRUE(inOrder(messages,
                        {
                            "NetQueue: Setting up.",
                            "NetQueue: worker thread started.",
                            "NetQueue: Starting net action " + url,
                            "NetQueue: Primary ip: 127.0.0.1, Url: 127.0.0.1",
                            "NetQueue: Action finished: " + url,
                            "NetQueue: Action finalized: " + url,
                            "NetQueue: Initiating shutdown.",
                            "NetQueue: Waiting for worker thread to finish...",
                            "NetQueue: Worker thread shutting down.",
                            "NetQueue: Done.",
                        }))
        << ::testing::PrintToString(messages);
    // A run without trouble must not raise the level: each line of the queue has to be Info.
    for (const std::string& line : log.lines()) {
        if (line.find("] NetQueue: ") != std::string::npos) {
            EXPECT_TRUE(line.starts_with("[Info: ")) << line;
        }
    }
}

TEST_F(NetQueueLog, EachOutcomeHasItsLine) {
    service.serveStatus("/missing", 404);
    service.serveBytes("/fine", "ok");
    // Holds back the answer to /held, so that one request can run into its timeout and another can
    // be aborted while waiting.
    auto gate = service.serveGated("/held", "late");
    NetQueueSettings settings = trusting(service);
    NetQueue queue(settings);

    auto refusedWrite = std::make_shared<NetRequest>(service.httpUrl("/fine"));
    struct Refusing : NetHandler {
        // A return value of 1 makes the queue give up the transfer, although the server answered
        // properly.
        int write(NetRequest&, const char*, std::size_t) override { return 1; }
    };
    refusedWrite->setHandler(std::make_shared<Refusing>());
    auto notFound = requestWithBuffer(service.httpUrl("/missing"));
    auto retried = std::make_shared<NetRequest>(service.httpUrl("/fine"));
    // Shares its URL with refusedWrite, but their expected messages differ in wording, so neither
    // can pass for the other.
    retried->setHandler(std::make_shared<Verdict>(NetHandler::FinishAction::Finalize, 1));
    auto overlong = requestWithBuffer(service.httpUrl("/held"));
    // The gate stays shut while this request runs, so the 200 ms pass without an answer.
    overlong->timeoutMs = 200;

    CapturedLines log;
    for (const auto& request : {refusedWrite, notFound, retried, overlong}) {
        runToEnd(queue, request);
    }
    auto aborted = requestWithBuffer(service.httpUrl("/held"));
    auto abortedDone = aborted->getFuture();
    // Enqueued directly rather than through runToEnd, because this thread has to set the abort
    // flag while the request is still unfinished. The future is taken beforehand to wait on
    // afterwards.
    queue.enqueue(aborted);
    ASSERT_TRUE(gate->waitForInFlight(1));
    aborted->abort = 1;
    ASSERT_TRUE(finishes(abortedDone));
    // Opened only after the aborted request has finished, so its end cannot have come from the
    // late answer.
    gate->open();

    auto messages = queueMessages(log.lines());
    for (const std::string& expected : {
             "NetQueue: Action failed in handler write: " + refusedWrite->url,
             "NetQueue: Action failed in finalization: " + notFound->url,
             "NetQueue: Action should retry: " + retried->url,
             "NetQueue: Action finalized: " + retried->url,
             "NetQueue: Action timed out: " + overlong->url,
             "NetQueue: Action aborted: " + aborted->url,
         }) {
        // Looks for each message anywhere in the log, since the order across requests is not the
        // point here.
        EXPECT_TRUE(hasMessage(messages, expected)) << expected << "\n"
                                                    << ::testing::PrintToString(messages);
    }
}

// Connects to a closed port, which the library reports as code 7, could not connect. Body and
// header carry recognisable texts so that a leak into the log can be found.
TEST_F(NetQueueLog, AnUnexpectedFailureNamesItsResultAndSealsTheRequest) {
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/nothing";
    CapturedLines log;
    auto request = requestWithBuffer(url);
    request->body = "secret-body-text";
    request->setHeader("Authorization", "secret-token");
    {
        NetQueue queue(trusting(service));
        runToEnd(queue, request);
    }
    auto lines = log.lines();
    // Put together after the run, because the quoted text is the library's own and is taken from
    // the result.
    const std::string failed =
        "NetQueue: Action failed with result \"" + request->result.errorText + "\" (7) : " + url;
    EXPECT_TRUE(hasMessage(queueMessages(lines), failed)) << ::testing::PrintToString(lines);

    // Searched in the full lines rather than the stripped messages, as the header is needed to
    // check the Error level.
    const std::string* noIp =
        lineEndingWith(lines, "NetQueue: No ip address available. Error code 7, Url: 127.0.0.1");
    ASSERT_NE(noIp, nullptr) << ::testing::PrintToString(lines);
    EXPECT_TRUE(noIp->starts_with("[Error: ")) << *noIp;

    // The headers and body follow the failure, but only sealed.
    std::size_t sealed = 0;
    // Goes through all captured lines, not only the queue's own, so the secrets may not appear
    // under another prefix either.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret-body-text"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
        sealed += line.find("[DATA") != std::string::npos ? 1 : 0;
    }
    // Exactly one sealed entry: none would mean that the details of the failure were lost.
    EXPECT_EQ(sealed, 1u);
}

// The line about the missing ip is logged as an error, yet a refused connection is an everyday
// failure. It must therefore reach the receiver as a breadcrumb and not as an event.
TEST_F(NetQueueLog, ARefusedConnectionLeavesBreadcrumbsAndSendsNoEvent) {
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/nothing";
    CapturedLines log;
    RecordingReceiver receiver;
    {
        NetQueue queue(trusting(service));
        runToEnd(queue, requestWithBuffer(url));
    }
    EXPECT_TRUE(receiver.events().empty()) << ::testing::PrintToString(receiver.events());
    // Kept in a local so that the iterator found and the end it is compared with belong to the
    // same container.
    const auto breadcrumbs = receiver.breadcrumbs();
    const auto noIp = std::find_if(breadcrumbs.begin(), breadcrumbs.end(), [](const auto& b) {
        return b.message.ends_with(
            "NetQueue: No ip address available. Error code 7, Url: 127.0.0.1");
    });
    ASSERT_NE(noIp, breadcrumbs.end()) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(noIp->level, 3);
    EXPECT_EQ(noIp->category, static_cast<int>(logging::LogCategory::network));
}
