/*
 * Runs UserIdentity through sign-in, sign-out and event sending against a fake identity service,
 * services API and browser. A sign-in first gets an XAL user, silently or through a browser page,
 * and then logs in to the services with a token for that user; it reports true only if both work.
 * The fixture builds the identity on the first call to identity(), so fakes and settings that
 * matter at creation are set before that. Resetting identityObject without signing out and then
 * signing in again acts as a restart that finds the stored user in the temporary folder.
 */
#include "launcher/core/controller/xboxlive/UserIdentity.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/platform/SystemQueries.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/common/utils/filesystem/temp_folder.h"
#include "tests/fixtures/fake_identity_service/FakeBrowser.h"
#include "tests/fixtures/fake_identity_service/FakeIdentityService.h"
#include "tests/fixtures/fake_services_api/FakeServicesApi.h"

namespace {

using controller::UserIdentity;
using SettingsStore = ModelDataStore<model::tarvelund_quellmar::LauncherSettings>;
// An upper limit for waits on futures, so that a stuck operation is reported as a failed check.
constexpr auto kLimit = std::chrono::seconds(30);

template <typename T>
T ready(std::future<T> future) {
    // EXPECT is used because the ASSERT macros return void, which doesn't fit a function that
    // returns a value.
    EXPECT_EQ(future.wait_for(kLimit), std::future_status::ready);
    return future.get();
}

// Returns only the first entry of the events array, so a body that holds several events would need
// its own handling.
Json::Value eventOf(const std::string& body) {
    Json::Value value;
    std::istringstream in(body);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr));
    return value["events"][0];
}

class UserIdentityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }

    // The stores outlive a single test, so the settings are cleared here and again in the
    // destructor. The version name set here is the one that the event test expects as
    // launcher_version.
    UserIdentityTest() {
        SettingsStore::Accessor settings;
        settings.write() = {};
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write().core.name = "2.7.1";
    }
    ~UserIdentityTest() override {
        // Released before the settings are cleared, so the identity can't write to them
        // afterwards.
        identityObject.reset();
        SettingsStore::Accessor settings;
        settings.write() = {};
    }

    // Only the first call creates the object; later calls return it, even one that a test made
    // itself. XAL gets the certificates of the identity service and the separate queue those of
    // the services API, as the two fakes are different servers.
    UserIdentity& identity() {
        if (!identityObject) {
            controller::UserIdentitySettings settings;
            settings.xal.identityServiceAddress = identityService.address();
            settings.xal.netQueue.caBundlePath = identityService.caBundlePath();
            settings.services.productionBaseAddress = services.address();
            settings.servicesRelyingParty = "https://services.vantor.example/";
            vantor::net::NetQueueSettings queueSettings;
            queueSettings.caBundlePath = services.caBundlePath();
            identityObject =
                UserIdentity::create(fs, temp.root(), vantor::net::NetQueue::create(queueSettings),
                                     browser.factory(), browser.cookieClearer(), settings);
        }
        return *identityObject;
    }

    bool signIn(bool silentOnly) { return ready(identity().signInAsync(silentOnly)); }

    vantor::filesystem::base_filesystem& fs = vantor::filesystem::default_filesystem();
    vantor::filesystem::testing::TempFolder temp{fs};
    vantor::test::FakeIdentityService identityService;
    // The services fake asks the identity fake whether it issued a token, so a login works only
    // with a token obtained through the sign-in before it.
    vantor::test::FakeServicesApi services{
        [this](const std::string& token) { return identityService.isRelyingPartyToken(token); }};
    vantor::test::FakeBrowser browser{identityService.caBundlePath()};
    // Declared last, so it is destroyed before the fakes, browser and folder that it uses.
    std::shared_ptr<UserIdentity> identityObject;
};

TEST_F(UserIdentityTest, NobodyIsSignedInAtFirst) {
    EXPECT_FALSE(identity().isSignedIn());
    EXPECT_EQ(identity().getGamerTag(XalGamertagComponent::Modern), "");
    auto picture = identity().getGamerPicAsync(XalGamerPictureSize::Small);
    // With no user there is nothing to fetch, so the future must be ready without any waiting.
    ASSERT_EQ(picture.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(picture.get().empty());
    EXPECT_FALSE(ready(identity().signOutAsync()));
    // Without a user the event is dropped, which the empty request list below confirms.
    identity().sendEvent("user_active", {});
    EXPECT_EQ(services.loopback().requests().size(), 0u);
}

TEST_F(UserIdentityTest, ASilentSignInWithoutStoredUserFailsThenThePageSignsIn) {
    EXPECT_FALSE(signIn(true));
    // A silent attempt must neither open a window nor get as far as the services login.
    EXPECT_TRUE(browser.openedWindows().empty());
    EXPECT_EQ(services.logins(), 0u);

    EXPECT_TRUE(signIn(false));
    EXPECT_EQ(browser.openedWindows().size(), 1u);
    EXPECT_EQ(services.logins(), 1u);
    EXPECT_TRUE(identity().isSignedIn());
    EXPECT_EQ(identity().getGamerTag(XalGamertagComponent::Modern), "Corin Vale");
    auto picture = ready(identity().getGamerPicAsync(XalGamerPictureSize::Small));
    EXPECT_EQ(std::string(picture.begin(), picture.end()), vantor::test::FakeAccount{}.picture);
    SettingsStore::Accessor settings;
    // In the default environment the user name is not saved to the settings, unlike in the staging
    // test below.
    EXPECT_FALSE(settings.read().tarvelundServicesUser.has_value());
}

TEST_F(UserIdentityTest, ASecondSignInWhileSignedInAsksNobody) {
    ASSERT_TRUE(signIn(false));
    auto requests = identityService.loopback().requests().size();
    // False here means that no new sign-in took place, not that the user was lost; the unchanged
    // request count shows that the call stopped early.
    EXPECT_FALSE(signIn(false));
    EXPECT_EQ(identityService.loopback().requests().size(), requests);
}

TEST_F(UserIdentityTest, ARefusedTokenAfterASilentSignInFallsBackToThePage) {
    for (bool silentOnly : {true, false}) {
        SCOPED_TRACE(silentOnly);
        ASSERT_TRUE(signIn(false));  // leaves a stored sign-in
        // Dropping the object without signing out keeps the stored sign-in, so the next attempt
        // can begin silently and reach the refused token.
        identityObject.reset();
        identityService.refuseRelyingPartyTokens(1);
        EXPECT_EQ(signIn(silentOnly), !silentOnly);
        identityObject.reset();
    }
    // Each refused user was signed out of XAL (its cookies too) before any page.
    EXPECT_EQ(browser.cookieClears(), 2u);
    // The first pass opens one page and logs in once, as its silent retry stops at the refusal.
    // The second pass opens a page to sign in and another after the refusal, with a login each
    // time: three pages and three logins in all.
    EXPECT_EQ(browser.openedWindows().size(), 3u);
    EXPECT_EQ(services.logins(), 3u);
}

TEST_F(UserIdentityTest, TheStagingServicesRememberTheirUser) {
    {
        SettingsStore::Accessor settings;
        settings.write().tarvelundServicesEnvironment = "STAGING";
    }
    // This answer carries a user name of its own, so finding "staged" in the settings shows that
    // the value came from the staging login.
    services.loopback().handle(
        "/staging/authentication/login_with_xbox",
        [](const vantor::test::LoopbackRequest&, vantor::test::LoopbackResponse& response) {
            response.contentType = "application/json";
            response.body = R"({"username":"staged","expires_in":600})";
        });
    // Built by hand because identity() sets only the production address. signIn() then uses this
    // object, since identity() creates one only when there is none.
    controller::UserIdentitySettings settings;
    settings.xal.identityServiceAddress = identityService.address();
    settings.xal.netQueue.caBundlePath = identityService.caBundlePath();
    settings.services.stagingBaseAddress = services.loopback().httpsUrl("/staging");
    vantor::net::NetQueueSettings queueSettings;
    queueSettings.caBundlePath = services.caBundlePath();
    identityObject =
        UserIdentity::create(fs, temp.root(), vantor::net::NetQueue::create(queueSettings),
                             browser.factory(), browser.cookieClearer(), settings);
    ASSERT_TRUE(signIn(false));
    SettingsStore::Accessor store;
    EXPECT_EQ(store.read().tarvelundServicesUser, std::optional<std::string>("staged"));
}

TEST_F(UserIdentityTest, AnIdentityServiceThatFailsSignsNobodyIn) {
    // The page still opens, but without a token the sign-in ends before the services login.
    identityService.setTokenStatus(503);
    EXPECT_FALSE(signIn(false));
    EXPECT_EQ(browser.openedWindows().size(), 1u);
    EXPECT_EQ(services.logins(), 0u);
    EXPECT_FALSE(identity().isSignedIn());
}

TEST_F(UserIdentityTest, AFailedServicesLoginSignsTheXalUserOutAgain) {
    services.setLoginStatus(500);
    {
        SettingsStore::Accessor settings;
        // A name saved earlier must survive the failed login, so the failure path may not clear or
        // overwrite it.
        settings.write().tarvelundServicesUser = "kept";
    }
    EXPECT_FALSE(signIn(false));
    EXPECT_FALSE(identity().isSignedIn());
    // The XAL sign-out forgot the stored sign-in.
    EXPECT_FALSE(temp.has(temp / "xal_user_tokens"));
    SettingsStore::Accessor settings;
    EXPECT_EQ(settings.read().tarvelundServicesUser, std::optional<std::string>("kept"));
}

TEST_F(UserIdentityTest, EventsCarryTheLauncherContext) {
    {
        SettingsStore::Accessor settings;
        settings.write().deviceId = 987654321ull;
    }
    ASSERT_TRUE(signIn(false));
    // The caller's platform value clashes with the launcher's own and must lose to it, while
    // product_id has no counterpart and passes through.
    identity().sendEvent("launched_product",
                         {{"product_id", "quellmar"}, {"platform", "from the caller"}});
    ASSERT_TRUE(services.waitForEvents(1));
    auto event = eventOf(services.eventBodies()[0]);
    EXPECT_EQ(event["name"].asString(), "launched_product");
    const auto& data = event["data"];
    EXPECT_EQ(data["product_id"].asString(), "quellmar");
    EXPECT_EQ(data["platform"].asString(), platform::windowsVersionName());
    // The numeric device id is sent as decimal text, not as a JSON number.
    EXPECT_EQ(data["device_id"].asString(), "987654321");
    EXPECT_EQ(data["launcher_version"].asString(), "2.7.1");
    EXPECT_EQ(data["xuid"].asString(), "2535428109876543");
}

TEST_F(UserIdentityTest, AServicesTokenInItsLastMinuteIsRenewedBeforeTheEvent) {
    // A token with 30 seconds left is already due for renewal. The sign-in is login one, and the
    // event causes login two, whose token it carries.
    services.setExpiresIn(std::chrono::seconds(30));
    ASSERT_TRUE(signIn(false));
    identity().sendEvent("user_active", {});
    ASSERT_TRUE(services.waitForEvents(1));
    EXPECT_EQ(services.logins(), 2u);
    EXPECT_EQ(services.eventTokens()[0], "services-access-2");
    // The fixture cleared the settings and this test sets no device id, so the event carries "0".
    EXPECT_EQ(eventOf(services.eventBodies()[0])["data"]["device_id"].asString(), "0");

    // The new lifetime applies only to tokens issued from now on. The held one still has 30
    // seconds, so the next event causes login three; that token lasts 120 seconds, and the event
    // after it reuses it.
    services.setExpiresIn(std::chrono::seconds(120));
    identity().sendEvent("user_active", {});  // renews once more: the held token had 30 s
    identity().sendEvent("user_active", {});
    ASSERT_TRUE(services.waitForEvents(3));
    EXPECT_EQ(services.logins(), 3u);
    EXPECT_EQ(services.eventTokens()[2], "services-access-3");

    // Any renewal would now fail, so a fourth event can arrive only if the held token is used
    // without asking for another.
    services.setLoginStatus(503);
    services.setExpiresIn(std::chrono::seconds(0));
    identity().sendEvent("user_active", {});  // held token still good: sent
    ASSERT_TRUE(services.waitForEvents(4));
}

TEST_F(UserIdentityTest, AFailedRenewalDropsTheEvent) {
    // The token has expired as soon as the sign-in ends, so the event depends on a renewal, which
    // the 503 then prevents.
    services.setExpiresIn(std::chrono::seconds(0));
    ASSERT_TRUE(signIn(false));
    services.setLoginStatus(503);
    identity().sendEvent("user_active", {});
    EXPECT_EQ(services.eventBodies().size(), 0u);
    // XAL still holds the user: still signed in by its account.
    EXPECT_TRUE(identity().isSignedIn());
    // No request may reach the events address at all: the event is not tried with the old token.
    EXPECT_EQ(services.loopback().requestCount("/services/events"), 0u);
}

TEST_F(UserIdentityTest, SigningOutWhileAnEventRenewsItsTokenEndsBoth) {
    // An expired token forces the event to ask for a new one while the sign-out is under way.
    services.setExpiresIn(std::chrono::seconds(0));
    ASSERT_TRUE(signIn(false));
    auto signedOut = identity().signOutAsync();
    // The event waits for XAL's token while holding the identity's lock; XAL's
    // worker must get through the sign-out without that lock.
    std::thread eventThread([this] { identity().sendEvent("user_active", {}); });
    // If the two threads blocked each other, this wait would run out instead of becoming ready.
    EXPECT_EQ(signedOut.wait_for(kLimit), std::future_status::ready);
    eventThread.join();
    EXPECT_TRUE(signedOut.get());
    EXPECT_FALSE(identity().isSignedIn());
    // The user is already gone, so a second sign-out reports false and the cookies stay cleared
    // just once.
    EXPECT_FALSE(ready(identity().signOutAsync()));
    EXPECT_EQ(browser.cookieClears(), 1u);
}

TEST_F(UserIdentityTest, ReleasingTheIdentityDuringASignOutStillReportsIt) {
    ASSERT_TRUE(signIn(false));
    auto signedOut = identity().signOutAsync();
    identityObject.reset();
    // The future must still complete with true after its identity has been released. It is moved
    // because ready() takes it by value and futures can't be copied.
    EXPECT_TRUE(ready(std::move(signedOut)));
}

}  // namespace
