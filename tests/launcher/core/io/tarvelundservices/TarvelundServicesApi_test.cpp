/*
 * Runs the services client against a fake HTTPS service: it exchanges an Xbox token for a services
 * token, then posts events with that token. Logins return a future that the tests wait on, whereas
 * events give nothing back, so their outcome is read from the requests the service recorded or
 * from the log. The choice between production and staging comes from the shared launcher settings,
 * which are reset after each fixture test. The final test checks token expiry alone, without a
 * service.
 */
#include "launcher/core/io/tarvelundservices/TarvelundServicesApi.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/src/net/InitNetworking.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/fixtures/fake_services_api/FakeServicesApi.h"

namespace {

using io::tarvelundservices::AuthenticationToken;
using io::tarvelundservices::TarvelundServicesApi;
using io::tarvelundservices::TarvelundServicesSettings;
using SettingsStore = ModelDataStore<model::tarvelund_quellmar::LauncherSettings>;

// The accessor lives only for this call, so it is released before a test goes on to build its
// client. Passing nullopt removes the choice again.
void setEnvironment(std::optional<std::string> environment) {
    SettingsStore::Accessor settings;
    settings.write().tarvelundServicesEnvironment = std::move(environment);
}

// A parse error is reported with the text, but the helper still returns a value, because the fatal
// ASSERT macros cannot be used in a function that returns one.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) << text;
    return value;
}

bool contains(const CapturedLines& log, std::string_view text) {
    for (const auto& line : log.lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class TarvelundServicesApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }
    // The settings store outlives the fixture, so an environment left at "STAGING" would send the
    // next test's logins to the staging address.
    void TearDown() override { setEnvironment(std::nullopt); }

    // The two base addresses differ, so a login shows which one was chosen. The staging path has
    // no answer of its own until a test registers a handler for it.
    TarvelundServicesSettings settings() {
        TarvelundServicesSettings result;
        result.productionBaseAddress = services.address();
        result.stagingBaseAddress = services.loopback().httpsUrl("/staging");
        return result;
    }
    std::shared_ptr<vantor::net::NetQueue> queue() const {
        vantor::net::NetQueueSettings queueSettings;
        queueSettings.caBundlePath = services.caBundlePath();
        return vantor::net::NetQueue::create(queueSettings);
    }
    // An empty result means that the login failed, which several tests expect. Taking longer than
    // 30 seconds is reported as a failure separately from that.
    std::optional<AuthenticationToken> login(TarvelundServicesApi& api, const std::string& token) {
        auto future = api.loginWithXbox(token);
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }

    vantor::test::FakeServicesApi services;
};

TEST_F(TarvelundServicesApiTest, TheXboxTokenIsExchangedForAServicesToken) {
    TarvelundServicesApi api(queue(), settings());
    // The quotes and the backslash would break the request body if the token were pasted in
    // unescaped, so reading it back proves the escaping.
    const std::string xboxToken = R"(XBL3.0 x=1;"quoted"\back)";
    // Taken before the login, so that expiry minus this time is at least the full 3600 seconds,
    // however long the exchange takes.
    auto before = AuthenticationToken::Clock::now();
    auto token = login(api, xboxToken);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->username, "corin_vale");
    EXPECT_EQ(token->accessToken, "services-access-1");
    EXPECT_EQ(token->refreshToken, "services-refresh-1");
    EXPECT_GE(token->expiresAt, before + std::chrono::seconds(3600));
    EXPECT_FALSE(token->isExpired());
    // The token is carried as a JSON string, escaped as needed.
    auto bodies = services.loginBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(parsed(bodies[0])["identityToken"].asString(), xboxToken);
}

TEST_F(TarvelundServicesApiTest, OnlyTheExactWordStagingSelectsTheStagingService) {
    // The staging answer carries another user name than production does, which is how the cases
    // below tell the two apart. It also lacks both token strings, and the login must still yield a
    // value.
    services.loopback().handle(
        "/staging/authentication/login_with_xbox",
        [](const vantor::test::LoopbackRequest&, vantor::test::LoopbackResponse& response) {
            response.contentType = "application/json";
            response.body = R"({"username":"staged","expires_in":600})";
        });
    // The comparison is case sensitive: "staging", an empty text and no setting at all lead to
    // production.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"STAGING", "staged"},
        {"staging", "corin_vale"},
        {"", "corin_vale"},
        {std::nullopt, "corin_vale"}};
    for (const auto& [environment, user] : cases) {
        SCOPED_TRACE(environment.value_or("(none)"));
        // The environment is set before the client is built, and each case gets a new client, so
        // no earlier choice can linger.
        setEnvironment(environment);
        TarvelundServicesApi api(queue(), settings());
        auto token = login(api, "xbox");
        ASSERT_TRUE(token.has_value());
        EXPECT_EQ(token->username, user);
    }
}

TEST_F(TarvelundServicesApiTest, AnAddressThatIsNotHttpsIsRefused) {
    auto plain = settings();
    plain.productionBaseAddress = services.loopback().httpUrl("/services");
    TarvelundServicesApi api(queue(), plain);
    // A plain http address is dropped when it is chosen, leaving an empty base address. The login
    // then resolves to nothing and the event is not sent, so the service must have seen no request
    // at all.
    EXPECT_EQ(api.baseAddress(), "");
    EXPECT_FALSE(login(api, "xbox").has_value());
    api.sendEvents("user_active", {}, AuthenticationToken{});
    EXPECT_EQ(services.loopback().requests().size(), 0u);
}

TEST_F(TarvelundServicesApiTest, LoginAnswersAreReadStrictlyButToleratesExtraMembers) {
    struct Case {
        const char* body;
        bool token;
        bool expired;
    };
    // A missing lifetime still gives a token, but one that already counts as expired. A lifetime
    // of the wrong type, "600" as a string, spoils the whole answer instead of being converted.
    const Case cases[] = {
        {R"({"username":"a","access_token":"t","expires_in":600,"extra":1})", true, false},
        {R"({"username":"a","access_token":"t"})", true, true},
        {R"({"username":"a","access_token":"t","expires_in":"600"})", false, false},
        {R"(not json)", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string body = c.body;
        // Each round registers the same path again and relies on the newer handler taking the
        // place of the older one.
        services.loopback().handle(
            "/other/authentication/login_with_xbox",
            [body](const vantor::test::LoopbackRequest&, vantor::test::LoopbackResponse& response) {
                response.contentType = "application/json";
                response.body = body;
            });
        auto chosen = settings();
        chosen.productionBaseAddress = services.loopback().httpsUrl("/other");
        TarvelundServicesApi api(queue(), chosen);
        auto token = login(api, "xbox");
        ASSERT_EQ(token.has_value(), c.token);
        if (token) {
            EXPECT_EQ(token->isExpired(), c.expired);
        }
    }
}

TEST_F(TarvelundServicesApiTest, FailedRequestsYieldNothingAndKeepTheirBodiesSealed) {
    CapturedLines log;
    services.setLoginStatus(503);
    TarvelundServicesApi api(queue(), settings());
    EXPECT_FALSE(login(api, "xbox").has_value());
    // The log may name the status code but must not repeat the text "secret-detail".
    EXPECT_TRUE(contains(log, "Response code: 503"));
    EXPECT_FALSE(contains(log, "secret-detail"));

    auto unreachable = settings();
    {
        // The address outlives its service, so this second failure has no HTTP answer. It takes
        // the other logging path, with a message instead of a response code.
        vantor::test::LoopbackService gone;
        unreachable.productionBaseAddress = gone.httpsUrl("/services");
    }
    TarvelundServicesApi lost(queue(), unreachable);
    EXPECT_FALSE(login(lost, "xbox").has_value());
    EXPECT_TRUE(contains(log, "Unexpected error while calling: "));
}

TEST_F(TarvelundServicesApiTest, AnEventIsPostedWithItsTokenAndAnEmptyDataObject) {
    auto shared = queue();
    TarvelundServicesApi api(shared, settings());
    auto token = login(api, "xbox");
    ASSERT_TRUE(token.has_value());
    // Whole seconds since the epoch, the unit of the event's timestamp. The tolerance of 5 below
    // allows for a second boundary or a slow run between the two readings.
    auto sentAt = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    api.sendEvents("user_active", {}, *token);
    ASSERT_TRUE(services.waitForEvents(1));
    auto body = services.eventBodies()[0];
    // The raw text is searched because it shows both that empty data is written as an object, not
    // null, and how it is spaced. The final newline is likewise visible only before parsing.
    EXPECT_NE(body.find("\"data\" : {}"), std::string::npos) << body;
    EXPECT_EQ(body.back(), '\n');
    auto event = parsed(body)["events"][0];
    EXPECT_EQ(event["name"].asString(), "user_active");
    EXPECT_EQ(event["source"].asString(), "launcher");
    EXPECT_NEAR(static_cast<double>(event["timestamp"].asInt64()), static_cast<double>(sentAt), 5);
    EXPECT_EQ(services.eventTokens()[0], "services-access-1");
}

TEST_F(TarvelundServicesApiTest, AnEventTheServiceRefusesIsLoggedWithItsCode) {
    CapturedLines log;
    TarvelundServicesApi api(queue(), settings());
    AuthenticationToken stale;
    stale.accessToken = "never-issued";
    api.sendEvents("user_active", {{"k", "v"}}, stale);
    ASSERT_TRUE(services.loopback().waitForRequests("/services/events", 1));
    // The service records the request before the client has handled the answer, so the log line
    // may come later. The loop polls for it, up to 2000 times 5 ms, about 10 seconds.
    for (int i = 0; i < 2000 && !contains(log, "Response code: 401"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(contains(log, "Response code: 401"));
    EXPECT_FALSE(contains(log, "secret-detail"));
}

TEST(AuthenticationTokenTest, ATokenCountsAsExpiredWithinItsLastMinute) {
    AuthenticationToken token;
    // 59 and 61 seconds lie on either side of the one-minute margin. The extra second on the upper
    // side gives the second check time to run before the token enters that margin.
    token.expiresAt = AuthenticationToken::Clock::now() + std::chrono::seconds(59);
    EXPECT_TRUE(token.isExpired());
    token.expiresAt = AuthenticationToken::Clock::now() + std::chrono::seconds(61);
    EXPECT_FALSE(token.isExpired());
}

}  // namespace
