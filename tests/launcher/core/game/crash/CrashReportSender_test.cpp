/*
 * Runs CrashReportSender against a loopback service and judges it by two things: the requests the
 * service recorded and the time submitCrashReport took. The first test follows a crash from
 * CrashData to the JSON body that arrives; the next two make the exchange fail and check that the
 * call still returns. Networking is initialised once for the suite, before a test creates its
 * queue.
 */
#include "launcher/core/game/crash/CrashReportSender.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <sstream>

#include "common/src/net/InitNetworking.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"

namespace {

using tarvelund_java::CrashReportSender;
using tarvelund_java::CrashReportSettings;

class CrashReportSenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }
};

std::shared_ptr<model::CrashData> sampleCrash() {
    auto crash = std::make_shared<model::CrashData>();
    crash->versionId = "1.20.1";
    crash->crashReport = "Description: test\n\tJava Version: 17.0.9, Debian\n";
    return crash;
}

TEST_F(CrashReportSenderTest, PostsTheReportAsJsonToTheSubmissionPath) {
    vantor::test::LoopbackService service;
    service.serveStatus("/crashes/submit_report/", 200, "ignored");
    vantor::net::NetQueueSettings queueSettings;
    queueSettings.caBundlePath = service.caBundlePath();
    auto queue = vantor::net::NetQueue::create(queueSettings);

    // The addresses differ in scheme and in the closing slash. Both must lead to the same path,
    // without a doubled or missing slash where the submission path is joined on.
    for (const auto& address : {service.httpsUrl(""), service.httpUrl("/")}) {
        CrashReportSender sender(queue, CrashReportSettings{address, 5000});
        sender.submitCrashReport(sampleCrash());
    }

    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].https);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/crashes/submit_report/");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        Json::Value body;
        std::istringstream in(request.body);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &body, nullptr));
        EXPECT_EQ(body["version"].asString(), "1.20.1");
        EXPECT_EQ(body["product"].asString(), "Tarvelund");
        EXPECT_EQ(body["environment"]["java.version"].asString(), "17.0.9");
        // The tab and line breaks of the report have to survive JSON escaping and parsing.
        EXPECT_EQ(body["report"].asString(), sampleCrash()->crashReport);
    }
}

TEST_F(CrashReportSenderTest, ReturnsWhenTheServiceFailsOrDoesNotAnswerInTime) {
    vantor::test::LoopbackService service;
    service.serveStatus("/crashes/submit_report/", 500);
    // The gate holds the answer back until open(), so the 300 ms limit has to end the second call,
    // not the service.
    auto held = service.serveGated("/slow/crashes/submit_report/", "late");
    auto queue = vantor::net::NetQueue::create();

    CrashReportSender failing(queue, CrashReportSettings{service.httpUrl(""), 5000});
    failing.submitCrashReport(sampleCrash());
    EXPECT_EQ(service.requestCount("/crashes/submit_report/"), 1u);

    CrashReportSender slow(queue, CrashReportSettings{service.httpUrl("/slow"), 300});
    auto before = std::chrono::steady_clock::now();
    slow.submitCrashReport(sampleCrash());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // The request did arrive, so the call ended while waiting for an answer and not because it
    // failed to connect.
    EXPECT_EQ(held->arrived(), 1);
    held->open();
}

TEST_F(CrashReportSenderTest, AnUnreachableServiceEndsTheWaitToo) {
    // The service is destroyed at the end of the block, which leaves the number of a port where it
    // no longer listens.
    int closedPort = 0;
    {
        vantor::test::LoopbackService gone;
        closedPort = gone.httpPort();
    }
    auto queue = vantor::net::NetQueue::create();
    // A limit far beyond any refused connection: returning well before it
    // shows that the failed request, not the limit, ended the wait.
    constexpr int limitMs = 120000;
    CrashReportSender sender(
        queue, CrashReportSettings{"http://127.0.0.1:" + std::to_string(closedPort), limitMs});
    const auto before = std::chrono::steady_clock::now();
    sender.submitCrashReport(sampleCrash());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(limitMs / 2));

    const auto nothing = std::chrono::steady_clock::now();
    // A null crash has to return promptly as well, without a wait for the limit.
    sender.submitCrashReport(nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - nothing, std::chrono::milliseconds(limitMs / 2));
}

TEST_F(CrashReportSenderTest, DefaultsToAnHttpsServiceAndTheFiveSecondLimit) {
    CrashReportSettings settings;
    // rfind from position 0 can match at the start only, so a result of 0 means that the address
    // begins with https.
    EXPECT_EQ(settings.serviceAddress.rfind("https://", 0), 0u);
    EXPECT_EQ(settings.timeoutMs, 5000);
}

}  // namespace
