/*
 * Runs a Sentry client against a local service and checks both the JSON it posts and the
 * breadcrumbs and extras it keeps in its template event. Text reaches the client through log
 * lines, extras and direct calls, and blacklisted parts of it have to leave as "...". The tests
 * that expect reports set the service's answer first, then log or send, then destroy the client,
 * and only afterwards read what arrived. They count on that destruction to finish the sending.
 */
#include "common/src/utils/filesystem/path.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"
#include "tests/common/utils/sentry/client/SentryTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

using namespace sentrytest;

// An extra with a field that should arrive and one that must not. accessToken has to vanish from
// the report together with its key, while gameDir is kept and scrubbed.
struct SystemInfoLike : reflection::ReflectedStruct {
    REFLECT_RECORD(SystemInfoLike);
    REFLECT_FIELD(std::string, gameDir);
    REFLECT_FIELD(std::string, accessToken);
};

class SentryEvents : public SentryTest {};

TEST_F(SentryEvents, EventCarriesReleaseCulpritExtrasAndScrubbedBreadcrumbs) {
    answerWith(200);
    auto client = makeClient();
    client->connectToLogSites();
    client->setRelease("launcher-core@2.1.13827");
    client->addToBlacklist("C:\\Users\\ana");
    const std::string userId = client->addToBlacklist("ana-user-id-1234");
    LOG_INFO(startup) << "Work directory C:\\Users\\ana\\work";
    // Inside JSON the backslashes are doubled, so the folder as registered does not occur in this
    // line. Its escaped form has to be scrubbed as well, leaving {"dir":"...\\work"}.
    LOG_INFO(auth) << R"(Profiles {"dir":"C:\\Users\\ana\\work"})";
    LOG_WARNING(auth) << "Selected " << userId;
    // Logged before its secret is blacklisted further down. The secret can be missing from the
    // report only if breadcrumbs are scrubbed after they were recorded, and not just on arrival.
    LOG_INFO(auth) << "Late token late-secret-5678 seen";
    SystemInfoLike info;
    info.gameDir = "C:\\Users\\ana\\games";
    info.accessToken = "access-token-9999";
    client->setExtra("system_info", info);
    client->addToBlacklist("late-secret-5678");
    // The error line triggers the event. It is not among the event's own breadcrumbs, which are
    // the four lines logged before it.
    LOG_ERROR(product) << "install failed for " << userId;
    client.reset();

    auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    const vantor::test::LoopbackRequest& report = received[0];
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.header("X-Sentry-Auth"), std::string("Sentry sentry_version=7, sentry_key=") +
                                                  kKey + ", sentry_client=sentry-light-native/0.1");
    EXPECT_EQ(report.header("User-Agent"), "sentry-light-native/0.1");
    EXPECT_EQ(report.header("Content-Type"), "application/json");

    // The short "ana" covers the folder, its escaped form and the user id in one search of the
    // whole body.
    for (const char* secret : {"ana", "late-secret", "access-token-9999"}) {
        EXPECT_EQ(report.body.find(secret), std::string::npos) << secret << " in " << report.body;
    }
    Json::Value event = parsed(report.body);
    EXPECT_EQ(event["release"].asString(), "launcher-core@2.1.13827");
    EXPECT_EQ(event["platform"].asString(), "");
    // 12 digits, a fixed 4 and 19 more digits make 32: a random (version 4) UUID written without
    // dashes.
    EXPECT_TRUE(
        std::regex_match(event["event_id"].asString(), std::regex("[0-9a-f]{12}4[0-9a-f]{19}")));
    // The client's clock counts milliseconds, while the event carries whole seconds.
    EXPECT_EQ(event["timestamp"].asInt64(), kStartMs / 1000);
    const std::string culprit = event["culprit"].asString();
    EXPECT_TRUE(std::regex_match(culprit, std::regex(R"(SentryEvents_test\.cpp\(\d+\))")))
        << culprit;
    // The header of the log line is reduced to the source position, which serves as the culprit
    // and also opens the message.
    EXPECT_EQ(event["message"].asString(), culprit + " install failed for ...");
    EXPECT_TRUE(event["tags"].isArray() && event["tags"].empty());
    EXPECT_FALSE(event.isMember("level"));

    const Json::Value& crumbs = event["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 4u);
    EXPECT_NE(crumbs[0]["message"].asString().find("] Work directory ...\\work"),
              std::string::npos);
    EXPECT_NE(crumbs[1]["message"].asString().find(R"({"dir":"...\\work"})"), std::string::npos);
    EXPECT_NE(crumbs[3]["message"].asString().find("Late token ... seen"), std::string::npos);
    EXPECT_EQ(crumbs[0]["category"].asString(), "startup");
    EXPECT_EQ(crumbs[0]["level"].asString(), "info");
    EXPECT_EQ(crumbs[2]["level"].asString(), "warning");
    EXPECT_EQ(crumbs[2]["category"].asString(), "auth");
    EXPECT_EQ(crumbs[2]["type"].asString(), "default");
    EXPECT_GT(crumbs[2]["timestamp"].asInt64(), 0);

    // The extra travels as JSON text inside a JSON string, so it takes a second parse to reach its
    // fields.
    Json::Value extra = parsed(event["extra"]["system_info"].asString());
    EXPECT_EQ(extra["gameDir"].asString(), "...\\games");
    EXPECT_FALSE(extra.isMember("accessToken"));
}

TEST_F(SentryEvents, FirstEventHasNoBreadcrumbsNoExtraAndAnEmptyRelease) {
    answerWith(200);
    auto client = makeClient("https");
    client->sendEvent("a text without a header");
    client.reset();

    auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].https);
    Json::Value event = parsed(received[0].body);
    EXPECT_EQ(event["release"].asString(), "");
    // The culprit comes from the header in brackets. Text without one leaves it empty and is sent
    // unchanged as the message.
    EXPECT_EQ(event["culprit"].asString(), "");
    EXPECT_EQ(event["message"].asString(), "a text without a header");
    // With nothing recorded, these two members are left out of the JSON instead of being sent
    // empty.
    EXPECT_FALSE(event.isMember("breadcrumbs"));
    EXPECT_FALSE(event.isMember("extra"));
}

TEST_F(SentryEvents, CulpritIsScrubbedLikeTheMessage) {
    answerWith(200);
    auto client = makeClient();
    client->addToBlacklist("ana-user-id-1234");
    client->sendEvent("[Error: ana-user-id-1234.cpp(3)] lost ana-user-id-1234");
    client.reset();

    auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    Json::Value event = parsed(received[0].body);
    // Only the blacklisted part is replaced, so ana-user-id-1234.cpp(3) turns into three dots
    // followed by .cpp(3), which makes four dots in a row.
    EXPECT_EQ(event["culprit"].asString(), "....cpp(3)");
    EXPECT_EQ(event["message"].asString(), "....cpp(3) lost ...");
}

TEST_F(SentryEvents, AnExtraSetBeforeItsTextIsBlacklistedIsScrubbedWhenSent) {
    answerWith(200);
    auto client = makeClient();
    SystemInfoLike info;
    info.gameDir = "/home/bea/games";
    client->setExtra("system_info", info);
    client->addToBlacklist("/home/bea");
    EXPECT_NE(client->templateEvent().extra.at("system_info").find("/home/bea"), std::string::npos)
        << "kept as set; the scrub is due when the event is sent";
    client->sendEvent("[Error: x.cpp(1)] failed");
    client.reset();

    auto received = reports();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body.find("/home/bea"), std::string::npos) << received[0].body;
    Json::Value event = parsed(received[0].body);
    EXPECT_NE(event["extra"]["system_info"].asString().find("..."), std::string::npos)
        << event["extra"]["system_info"].asString();
}

TEST_F(SentryEvents, BreadcrumbListKeepsTheNewestThreeHundred) {
    auto client = makeClient();
    // Crumbs 0 to 300 are one more than the list holds. Crumb 0 is dropped, and 1 to 300 remain in
    // their order.
    for (int i = 0; i < 301; ++i) {
        sentry::SentryBreadcrumb crumb;
        crumb.message = "crumb " + std::to_string(i);
        client->addBreadcrumb(crumb);
    }
    const auto list = client->templateEvent().breadcrumbs.at("values");
    ASSERT_EQ(list.size(), 300u);
    EXPECT_EQ(list.front().message, "crumb 1");
    EXPECT_EQ(list.back().message, "crumb 300");
}

TEST_F(SentryEvents, InvalidAddressSendsNothing) {
    answerWith(200);
    {
        sentry::Sentry client(
            sentry::SentryDsn("http", kKey, "127.0.0.1:" + std::to_string(service.httpPort()), ""));
        // With an address it cannot use, the client says that it is not ready, and sendEvent drops
        // the text. The block ends the client before the service is asked, so a report sent late
        // would still be noticed.
        EXPECT_FALSE(client.readyToSend());
        client.sendEvent("[Error: A.cpp(1)] dropped");
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(SentryEvents, DebugBreadcrumbsNeverArriveAndPlainLinesLeaveNone) {
    auto client = makeClient();
    client->connectToLogSites();
    // Four lines follow and only the last leaves a breadcrumb: debug lines are left out, and so
    // are lines written with the plain and sensitive macros.
    LOG_DEBUG(game) << "debug";
    LOG_PLAIN(Info) << "plain";
    LOG_SENSITIVE(Info) << "sensitive";
    LOG_INFO(game) << "kept";
    auto crumbs = client->templateEvent().breadcrumbs["values"];
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_NE(crumbs[0].message.find("] kept"), std::string::npos);
}

TEST_F(SentryEvents, LoggedPathsHideRegisteredFolders) {
    auto client = makeClient();
    client->connectToLogSites();
    const vantor::filesystem::path home = vantor::filesystem::path::from_native("/home/ana/work");
    client->addToBlacklist(home.parent_path().native());
    // While the client is connected, abbreviated() gives the same text as the client's scrub, so a
    // registered folder is hidden in logged paths too.
    EXPECT_EQ(home.abbreviated(), client->scrub(home.native()));
    EXPECT_EQ(home.abbreviated().find("ana"), std::string::npos);
    client->disconnectFromLogSites();
    // Without a connected client the path is shortened by its shape alone: the root, "..." for the
    // middle, and the last part.
    EXPECT_EQ(home.abbreviated(), home.root() + "/.../work");
}

TEST_F(SentryEvents, ConcurrentLoggingScrubbingAndEvents) {
    answerWith(200);
    auto client = makeClient();
    client->connectToLogSites();
    client->addToBlacklist("first-secret-0000");
    constexpr int kThreads = 6;
    constexpr int kLines = 120;
    constexpr int kEventEvery = 30;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // Closed at both ends, so no thread's string is a prefix of another.
                const std::string own =
                    "thread-" + std::to_string(t) + "-secret-" + std::to_string(i) + "-end";
                // The string is blacklisted before it is logged, so there is no moment at which
                // another thread's event could carry it unscrubbed.
                client->addToBlacklist(own);
                EXPECT_EQ(client->scrub("x " + own), "x ...");
                // With 120 lines, i is 0, 30, 60 and 90 here, so each thread raises 4 events and
                // the six threads raise 24.
                if (i % kEventEvery == 0) {
                    LOG_ERROR(thread) << "failed with first-secret-0000 and " << own;
                } else {
                    LOG_INFO(thread) << "line with first-secret-0000 and " << own;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use the client through a reference, so all of them have to end before it is
        // destroyed.
        thread.join();
    }
    client.reset();

    auto received = reports();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kLines / kEventEvery));
    for (const auto& report : received) {
        // Both the shared string and those of the threads contain "secret", so one search finds a
        // leak of either.
        EXPECT_EQ(report.body.find("secret"), std::string::npos);
        Json::Value event = parsed(report.body);
        // The threads log 6 * 116 = 696 info lines in all, so the limit of 300 is put to use;
        // early events may carry fewer.
        EXPECT_LE(event["breadcrumbs"]["values"].size(), 300u);
        EXPECT_NE(event["message"].asString().find("failed with ... and ..."), std::string::npos);
    }
}

}  // namespace
