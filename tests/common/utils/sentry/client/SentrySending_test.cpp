/*
 * Checks how the client deals with the service's answers and with failures to send, and how JSON
 * errors turn into breadcrumbs and an event. Reports go out through a queue on their own time, so
 * most tests wait for the log line that ends the step before they look at counts or at the
 * back-off. The client's time comes from now, which the tests move by hand. One rule returns in
 * several tests: trouble with sending a report must not cause another report.
 */
#include "common/src/net/NetQueue.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/ReportJsonErrors.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "common/src/utils/sentry/SentryHandler.h"
#include "tests/common/utils/sentry/client/SentryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

namespace {

using namespace sentrytest;

class SentrySending : public SentryTest {};

TEST_F(SentrySending, RateLimitingHoldsSendingBackUntilTheDeadlineHasPassed) {
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::int64_t seconds;
    };
    // Without a Retry-After header the wait is 60 seconds, for 429 and 503 alike. The header's
    // name matches in either case, a fraction is rounded up (1.5 gives 2), and 0 is taken as given
    // instead of falling back to 60.
    const Case cases[] = {
        {429, {}, 60},
        {429, {{"Retry-After", "120"}}, 120},
        {429, {{"retry-after", "1.5"}}, 2},
        {429, {{"Retry-After", "0"}}, 0},
        {503, {}, 60},
    };
    for (const Case& c : cases) {
        WatchedLog log;
        answerWith(c.status, c.headers);
        // The service keeps its reports across the cases, so each case counts from the number it
        // found.
        const std::size_t before = reports().size();
        auto client = makeClient();
        // The case before has moved the clock past its own deadline.
        now = kStartMs;
        client->sendEvent("[Error: A.cpp(1)] first");
        const std::string announced = "Rate limiting activated (" + std::to_string(c.status) +
                                      "). Instructed to back off for " + std::to_string(c.seconds) +
                                      " seconds.";
        // The answer is handled while the test goes on, so the deadline may be read only after
        // this line has appeared.
        ASSERT_TRUE(log.waitFor(announced)) << c.status;
        const std::int64_t deadline = kStartMs + c.seconds * 1000;
        EXPECT_EQ(client->backoffUntil(), deadline);

        // The deadline itself still belongs to the back-off. For 60 seconds, an event at kStartMs
        // + 60000 is dropped, and one a millisecond later is sent.
        now = deadline;
        EXPECT_FALSE(client->readyToSend());
        client->sendEvent("[Error: A.cpp(1)] dropped at the deadline");
        now = deadline + 1;
        EXPECT_TRUE(client->readyToSend());
        answerWith(200);
        client->sendEvent("[Error: A.cpp(1)] sent after it");
        client.reset();

        auto received = reports();
        // The first and the last event arrived; the one at the deadline was dropped, not kept for
        // later.
        ASSERT_EQ(received.size(), before + 2) << c.status;
        EXPECT_NE(received.back().body.find("sent after it"), std::string::npos);
        // The announcement is a plain line: it leaves no error behind it.
        EXPECT_EQ(log.count("[Error:"), 0u);
    }
}

TEST_F(SentrySending, FailureToSendIsAPlainLineThatFeedsNothing) {
    WatchedLog log;
    answerWith(500, {}, "broken");
    auto client = makeClient();
    client->connectToLogSites();
    LOG_INFO(startup) << "before";
    LOG_ERROR(startup) << "something broke";
    ASSERT_TRUE(log.waitFor("NetQueue: Action failed in finalization"));
    client.reset();

    // The client listens to the log here, so a failure logged as an ordinary error would become an
    // event, fail again and go on without end. One report and one net action show that this does
    // not happen.
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(log.count("NetQueue: Starting net action"), 1u);
    bool statusLine = false;
    for (const std::string& line : log.lines()) {
        // The failure is still written to the log with an error header and the status, though no
        // report came of it.
        statusLine = statusLine || std::regex_match(line, std::regex(R"(\[Error: .*\] 500 .*)"));
    }
    EXPECT_TRUE(statusLine);
}

TEST_F(SentrySending, UnreachableServiceDoesNotFeedItself) {
    WatchedLog log;
    std::unique_ptr<sentry::Sentry> client;
    {
        // A port nothing listens on any more.
        vantor::test::LoopbackService gone;
        sentry::SentrySettings settings;
        settings.clock = [this] { return now.load(); };
        client = std::make_unique<sentry::Sentry>(
            sentry::SentryDsn("http", kKey, "127.0.0.1:" + std::to_string(gone.httpPort()), "4"),
            std::move(settings));
    }
    client->connectToLogSites();
    LOG_ERROR(network) << "offline";
    ASSERT_TRUE(log.waitFor("NetQueue: Action failed in finalization"));
    // Taken while the client still exists, since the template event goes away with it.
    const auto crumbs = client->templateEvent().breadcrumbs;
    client.reset();

    EXPECT_EQ(log.count("NetQueue: Starting net action"), 1u);
    // Beside the reported line, the failure's own error lines: none became a report.
    EXPECT_GE(log.count("[Error: "), 2u);
    // The queue's own lines about the report stay out of later reports.
    EXPECT_TRUE(crumbs.empty());
}

TEST_F(SentrySending, AnswersOfTheService) {
    struct Case {
        int status;
        std::string body;
        std::string end;
        // Texts to look for in the log and how often each has to occur; 0 means that it must not
        // appear.
        std::vector<std::pair<std::string, std::size_t>> lineCounts;
    };
    // 413 fails the action but starts no back-off. An unknown key in the answer costs one warning
    // and the action still succeeds, whereas an empty body cannot be read and fails it.
    const Case cases[] = {
        {413,
         "",
         "NetQueue: Action failed in finalization",
         {{"] Payload too large response.", 1}, {"Rate limiting", 0}}},
        {200,
         R"({"id":"abc","extra":1})",
         "NetQueue: Action finalized",
         {{"[Warning: ", 1},
          {"] Deserializing account response.extra: Unknown key", 1},
          {"Deserialization failed", 0}}},
        {200, "", "NetQueue: Action failed in finalization", {{"] Deserialization failed", 1}}},
    };
    for (const Case& c : cases) {
        WatchedLog log;
        answerWith(c.status, {}, c.body);
        auto client = makeClient();
        client->sendEvent("[Error: A.cpp(1)] x");
        ASSERT_TRUE(log.waitFor(c.end)) << c.status << " " << c.body;
        for (const auto& [text, count] : c.lineCounts) {
            EXPECT_EQ(log.count(text), count) << text << " after " << c.status << " " << c.body;
        }
        // 0 is the state without a deadline, which none of these answers may change.
        EXPECT_EQ(client->backoffUntil(), 0);
        EXPECT_TRUE(client->readyToSend());
    }
}

TEST_F(SentrySending, TransferIsAbortedWhileABackoffIsInForce) {
    // A slow answer keeps the transfer running long enough for the handler to stop it.
    service.serveTrickle("/slow", 64 * 1024, 1024, std::chrono::milliseconds(20));
    vantor::net::NetQueueSettings settings;
    vantor::net::NetQueue queue(settings);
    std::atomic<std::int64_t> backoffUntil{kStartMs};
    auto request = std::make_shared<vantor::net::NetRequest>(service.httpUrl("/slow"));
    // The handler's clock stands still at kStartMs, which is also the deadline. As in the client,
    // equality counts as being held back, so the transfer is stopped.
    request->setHandler(
        std::make_shared<sentry::SentryHandler>(&backoffUntil, [] { return kStartMs; }));
    auto done = request->getFuture();
    queue.enqueue(request);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The future would also become ready after a full download, so the abort flag and the failed
    // state are what prove the stop.
    EXPECT_EQ(request->abort.load(), 1);
    EXPECT_EQ(request->result.state, vantor::net::NetRequest::State::Failed);
}

// Two string fields, so that one document can hold two type errors at once.
struct TwoTexts : reflection::ReflectedStruct {
    REFLECT_RECORD(TwoTexts);
    REFLECT_FIELD(std::string, a);
    REFLECT_FIELD(std::string, b);
};

TEST_F(SentrySending, JsonErrorsLeaveBreadcrumbsAndOneEvent) {
    WatchedLog log;
    answerWith(200);
    auto client = makeClient();
    client->connectToLogSites();

    reflection::ErrorContext unknownOnly;
    TwoTexts first;
    reflection::readJsonText(first, R"({"a":"x","c":1,"d":2})", unknownOnly);
    // c and d are unknown keys, which only cause warnings, so the result is still true.
    EXPECT_TRUE(sentry::reportJsonErrors(unknownOnly, "Doc", 1));

    reflection::ErrorContext typeErrors;
    TwoTexts second;
    reflection::readJsonText(second, R"({"a":1,"b":2,"c":3})", typeErrors);
    EXPECT_FALSE(sentry::reportJsonErrors(typeErrors, "Doc", 1));

    auto crumbs = client->templateEvent().breadcrumbs["values"];
    std::vector<std::string> levels;
    for (const auto& crumb : crumbs) {
        levels.push_back(crumb.level);
        EXPECT_EQ(crumb.category, "parsing");
    }
    // The first document gives warnings for c and d. In the second, .a leaves the error and c the
    // last warning, while the error for .b goes to the log without a breadcrumb.
    EXPECT_EQ(levels, (std::vector<std::string>{"warning", "warning", "error", "warning"}));
    EXPECT_NE(crumbs[2].message.find("] Doc: .a: Expected string value"), std::string::npos);
    EXPECT_EQ(log.count("] Doc: .b: Expected string value"), 1u);
    // The summary is sent as an event but does not show up as a log line.
    EXPECT_EQ(log.count("Failed json parsing"), 0u);
    client.reset();

    auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    Json::Value event = parsed(received[0].body);
    EXPECT_TRUE(std::regex_match(event["message"].asString(),
                                 std::regex(R"(ReportJsonErrors\.cpp\(\d+\) Failed json parsing)")))
        << event["message"].asString();
}

}  // namespace
