/*
 * Drives the account calls against a fake HTTPS service and compares both the bodies it received
 * and the status each call returned. Every fixture test gets its own service, queue and settings,
 * so recorded bodies and canned answers do not carry over. Networking is initialized once for the
 * suite, before the first queue is created. The last test needs no service: it passes hand-made
 * results straight to the failure mapping.
 */
#include "launcher/core/io/EndpointAPI.h"

#include <gtest/gtest.h>

#include <string>

#include "common/src/net/InitNetworking.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/fixtures/fake_auth_service/FakeAuthService.h"

namespace {

using vantor::net::NetRequest;

class EndpointAPITest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }

    // The queue gets the fake service's CA bundle, as its HTTPS certificate has to verify before
    // any body is exchanged. Members are destroyed in reverse order, so the fixture drops its
    // queue reference before the service goes away.
    EndpointAPITest() {
        vantor::net::NetQueueSettings queueSettings;
        queueSettings.caBundlePath = auth.caBundlePath();
        queue = vantor::net::NetQueue::create(queueSettings);
        settings.baseAddress = auth.address();
    }

    EndpointStatus authenticate(AccountResponse& account, std::optional<std::string> client = {}) {
        return EndpointAPI::authenticate(*queue, account, "corin", "correct horse", client,
                                         settings);
    }

    vantor::test::FakeAuthService auth;
    std::shared_ptr<vantor::net::NetQueue> queue;
    EndpointAPI::EndpointSettings settings;
};

TEST_F(EndpointAPITest, AuthenticateSendsItsBodyAndReadsTheAccount) {
    // Capturing starts before the first request, so the loop at the end sees what both logins
    // wrote.
    CapturedLines log;
    AccountResponse account;
    ASSERT_EQ(authenticate(account), EndpointStatus::Success);
    EXPECT_EQ(account.user.id, "5c0b1a2e9d4f4e7a8b3c6d1e2f3a4b5c");
    EXPECT_EQ(account.user.username, "corin");
    EXPECT_EQ(account.accessToken, "legacy-access-1");
    EXPECT_EQ(account.selectedProfile.name, "CorinVale");
    ASSERT_EQ(account.availableProfiles.size(), 1u);

    AccountResponse again;
    ASSERT_EQ(authenticate(again, "client-7"), EndpointStatus::Success);
    auto bodies = auth.bodies("/authenticate");
    ASSERT_EQ(bodies.size(), 2u);
    // The whole text is compared, which pins the tabs, the space before each colon and the
    // alphabetical order of the members. No client token was given, so the member is absent rather
    // than empty.
    EXPECT_EQ(bodies[0],
              "{\n\t\"agent\" : \n\t{\n\t\t\"name\" : \"Tarvelund\",\n\t\t\"version\" : \"1\"\n\t},"
              "\n\t\"password\" : \"correct horse\",\n\t\"requestUser\" : \"true\",\n\t"
              "\"username\" : \"corin\"\n}");
    // With a client token the new member sits between agent and password, in keeping with the
    // alphabetical order.
    EXPECT_NE(bodies[1].find("},\n\t\"clientToken\" : \"client-7\",\n\t\"password\""),
              std::string::npos)
        << bodies[1];
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("correct horse"), std::string::npos) << line;
    }
}

TEST_F(EndpointAPITest, RefreshAndValidateSendTheirTokens) {
    AccountResponse account;
    ASSERT_EQ(authenticate(account), EndpointStatus::Success);
    EXPECT_EQ(EndpointAPI::validate(*queue, "client-1", account.accessToken, settings),
              EndpointStatus::Success);
    AccountResponse refreshed;
    EXPECT_EQ(EndpointAPI::refresh(*queue, refreshed, "client-1", account.accessToken, settings),
              EndpointStatus::Success);
    EXPECT_EQ(refreshed.accessToken, "legacy-access-2");
    EXPECT_EQ(EndpointAPI::validate(*queue, "client-1", "unknown", settings),
              EndpointStatus::InvalidCredentials);
    // Validate and refresh send the same three members, so one text serves for both. Index 0 is
    // the first validate call; the one with the "unknown" token is recorded after it.
    const std::string expected = "{\n\t\"accessToken\" : \"" + account.accessToken +
                                 "\",\n\t\"clientToken\" : \"client-1\",\n\t\"requestUser\" : "
                                 "\"true\"\n}";
    EXPECT_EQ(auth.bodies("/validate")[0], expected);
    EXPECT_EQ(auth.bodies("/refresh")[0], expected);
}

TEST_F(EndpointAPITest, AnswersAreCondensedIntoAStatus) {
    struct Case {
        int status;
        const char* body;
        EndpointStatus expected;
    };
    // 401 and 403 both mean bad credentials, while 500 counts as offline. A 200 is not enough for
    // success: the token must be a string, no member may appear twice, and the user id must not be
    // empty. An unneeded member of an odd type, such as the empty "properties" array, does no
    // harm.
    const Case cases[] = {
        {401, "", EndpointStatus::InvalidCredentials},
        {403, R"({"error":"ForbiddenOperation"})", EndpointStatus::InvalidCredentials},
        {500, "", EndpointStatus::ConnectionOffline},
        {200, "not json", EndpointStatus::InvalidResponse},
        {200, R"({"accessToken":1,"user":{"id":"u-1"}})", EndpointStatus::InvalidResponse},
        {200, R"({"accessToken":"a","accessToken":"b","user":{"id":"u-1"}})",
         EndpointStatus::InvalidResponse},
        // No user to merge under, or no token to sign in with.
        {200, "{}", EndpointStatus::InvalidResponse},
        {200, R"({"accessToken":"a","user":{"id":""}})", EndpointStatus::InvalidResponse},
        {200, R"({"user":{"id":"u-1"}})", EndpointStatus::InvalidResponse},
        {200, R"({"accessToken":"a","user":{"id":"u-1"},"properties":[]})",
         EndpointStatus::Success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        // One canned answer serves the login and the refresh that follow, as both must read it the
        // same way.
        auth.answerWith(c.status, c.body);
        AccountResponse account;
        EXPECT_EQ(authenticate(account), c.expected);
        AccountResponse refreshed;
        EXPECT_EQ(EndpointAPI::refresh(*queue, refreshed, "c", "t", settings), c.expected);
    }
    auth.answerWith(200);
    EXPECT_EQ(EndpointAPI::validate(*queue, "c", "t", settings), EndpointStatus::Success);
}

TEST_F(EndpointAPITest, AnUnreachableServiceIsOffline) {
    {
        // The service is destroyed at the end of this block, so its address is well formed but
        // nobody listens there when the calls are made.
        vantor::test::LoopbackService gone;
        settings.baseAddress = gone.httpsUrl("/auth");
    }
    AccountResponse account;
    EXPECT_EQ(authenticate(account), EndpointStatus::ConnectionOffline);
    EXPECT_EQ(EndpointAPI::validate(*queue, "c", "t", settings), EndpointStatus::ConnectionOffline);
}

TEST(EndpointFailureTest, TheRequestStateAndStatusDecide) {
    struct Case {
        NetRequest::State state;
        std::int32_t code;
        EndpointStatus expected;
    };
    // The code counts even when the state is Failed: 403 gives InvalidCredentials, but 500 gives
    // ConnectionOffline. The value 9 stands outside the known states and must still map to a
    // status instead of falling through.
    const Case cases[] = {
        {NetRequest::State::New, -100, EndpointStatus::ConnectionOffline},
        {NetRequest::State::Succeeded, 200, EndpointStatus::Success},
        {NetRequest::State::Succeeded, 401, EndpointStatus::InvalidCredentials},
        {NetRequest::State::Failed, 403, EndpointStatus::InvalidCredentials},
        {NetRequest::State::Failed, 500, EndpointStatus::ConnectionOffline},
        {NetRequest::State::TimedOut, 0, EndpointStatus::ConnectionOffline},
        {NetRequest::State::Aborted, 0, EndpointStatus::ConnectionOffline},
        {static_cast<NetRequest::State>(9), 0, EndpointStatus::ConnectionOffline},
    };
    CapturedLines log;
    for (const auto& c : cases) {
        vantor::net::NetResult result;
        result.state = c.state;
        result.httpCode = c.code;
        EXPECT_EQ(EndpointAPI::handleFailure(result), c.expected) << static_cast<int>(c.state);
    }
    // The flags gather over all log lines, since the rows share one capture. The New row has to
    // produce the first message, and an unexpected state the second.
    bool notStarted = false;
    bool unexpected = false;
    for (const auto& line : log.lines()) {
        notStarted |= line.find("Endpoint connection not started") != std::string::npos;
        unexpected |= line.find("Endpoint connection put to offline because net response") !=
                      std::string::npos;
    }
    EXPECT_TRUE(notStarted);
    EXPECT_TRUE(unexpected);
}

}  // namespace
