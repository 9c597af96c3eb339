// The second game's sign-in through the method table, against the fake
// identity service, the fake services API and a fake browser.

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/encoding/Base64.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/controller/MethodCall.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"
#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/fixtures/fake_identity_service/FakeBrowser.h"
#include "tests/fixtures/fake_identity_service/FakeIdentityService.h"
#include "tests/fixtures/fake_services_api/FakeServicesApi.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Upper bound for a single wait; it is reached only when something hangs.
constexpr auto kLimit = std::chrono::seconds(30);

// The text is added to the failure message, since the parser's own error is not collected.
Json::Value parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr)) << text;
    return value;
}

// Works on one copy of the lines, so both iterators belong to the same vector even if logging
// continues meanwhile.
bool logged(const CapturedLines& log, const std::string& text) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

class XalOperationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterized tests contain slashes, which would otherwise turn into nested
        // folders.
        std::replace(name.begin(), name.end(), '/', '_');
        folder = std::filesystem::temp_directory_path() /
                 ("signin-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    // The controller goes first because it works inside the folder. The launcher type is stored
    // outside the fixture, so it is set back to Java for whatever runs next in this process.
    void TearDown() override {
        destroyController();
        controller::storeLauncherType(controller::launcherTypeJava);
        std::filesystem::remove_all(folder);
    }

    // Replaces a running controller but leaves the folder alone, so a second call within one test
    // acts as a restart of the launcher with its stored account. The type is stored before the
    // controller is built, as it is not passed to the constructor.
    void makeController(std::int32_t type = controller::launcherTypeQuellmar) {
        destroyController();
        controller::storeLauncherType(type);
        controller::ControllerServiceSettings settings;
        settings.netQueue.caBundlePath = services.caBundlePath();
        // Nothing listens there: the Java group's version list fails at once.
        settings.gameVersions.metadataBaseUrl = "https://127.0.0.1:9/tv";
        settings.identity.xal.identityServiceAddress = identity.address();
        // The fake identity service and the fake services API have certificates of their own, so
        // each queue gets the bundle of the server it talks to.
        settings.identity.xal.netQueue.caBundlePath = identity.caBundlePath();
        settings.identity.services.productionBaseAddress = services.address();
        settings.identity.servicesRelyingParty = "https://services.vantor.example/";
        // No product manifest there either: the product list stays empty.
        settings.products.productsUrl = "https://127.0.0.1:9/v1/products";
        controllerObject = std::make_shared<controller::LauncherController>(
            &vantor::filesystem::default_filesystem(),
            vantor::filesystem::path::from_native(folder.string()), std::nullopt, std::nullopt,
            std::nullopt, true, settings);
        // Set before a sign-in can start, so that windows and cookie clearing reach the fake
        // browser.
        controllerObject->setXalWebViewFactoryHook(browser.factory());
        controllerObject->setDeleteAllCookiesHook(browser.cookieClearer());
    }

    // XAL is one per process: the next controller's must not meet this one's.
    void destroyController() {
        if (!controllerObject) {
            return;
        }
        // A weak pointer taken before the controller is released: it observes the context without
        // keeping it alive. For a launcher without a user identity it stays empty, counts as
        // expired, and the loop below ends at once.
        std::weak_ptr<io::XalContext> context;
        if (const auto& user = controllerObject->userIdentity()) {
            context = user->xalContext();
        }
        controllerObject.reset();
        // Releasing the controller need not drop the last reference to the context, which work
        // still in progress may hold a little longer.
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!context.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(context.expired()) << "the XAL context outlived the controller";
    }

    // Goes through the method table with JSON in and out, the way a request by name would, and
    // waits for the asynchronous answer.
    controller::MethodResult<std::string> call(const std::string& name,
                                               const std::string& parameters = "{}") {
        auto answer = controller::callMethodJson(
            controllerObject->methodTable(), name, parameters, controllerObject->tasks(),
            controller::LauncherController::isKnownMethod(name));
        EXPECT_EQ(answer.wait_for(kLimit), std::future_status::ready) << name;
        return answer.get();
    }

    // An unexpected success is reported together with the value it answered.
    std::string errorOf(const std::string& name) {
        auto result = call(name);
        EXPECT_TRUE(result.failed()) << name << " answered " << result.value().value_or("");
        return result.error().value_or("");
    }

    // The signed-in user the answer holds, checked against the fake account.
    void expectTheAccount(const controller::MethodResult<std::string>& result) {
        // ASSERT leaves this function before the value is read, since a failed result holds none.
        ASSERT_FALSE(result.failed()) << *result.error();
        const Json::Value user = parse(*result.value())["value"];
        const vantor::test::FakeAccount account;
        EXPECT_EQ(user["gamertag"], account.modernGamertag);
        EXPECT_EQ(user["gamerPic"],
                  "data:image/png;base64," + encoding::encodeBase64(account.picture));
    }

    std::filesystem::path folder;
    // Declared ahead of the two fakes below, which depend on it: the services API asks it whether
    // a token is one of its own, and the browser takes its certificate bundle. The controller
    // comes last and is destroyed first.
    vantor::test::FakeIdentityService identity;
    vantor::test::FakeServicesApi services{
        [this](const std::string& token) { return identity.isRelyingPartyToken(token); }};
    vantor::test::FakeBrowser browser{identity.caBundlePath()};
    std::shared_ptr<controller::LauncherController> controllerObject;
};

// One message covers both ends: asking before the initial sign-in has started and asking again
// after its answer was collected.
const char* const kInitialDataGone = "Initial user data already fetched (or not yet initialized)";

TEST_F(XalOperationsTest, WithoutAStoredAccountTheInitialSignInFindsNobody) {
    makeController();
    EXPECT_EQ(errorOf("getInitialXalUserData"), kInitialDataGone);
    CapturedLines log;
    controllerObject->startInitialXalSignIn();
    auto first = call("getInitialXalUserData");
    ASSERT_FALSE(first.failed()) << *first.error();
    // Finding nobody is a success with an empty object, not an error.
    EXPECT_EQ(*first.value(), "{}");
    EXPECT_TRUE(logged(log, "Silent Xal signin failed"));
    // The answer is handed out once; a second request gets the error.
    EXPECT_EQ(errorOf("getInitialXalUserData"), kInitialDataGone);
    // The initial sign-in is silent and must not open a window.
    EXPECT_TRUE(browser.openedWindows().empty());
    EXPECT_EQ(errorOf("xalSignOut"), "Not signed in");
}

// Follows one account through three starts on the same folder: signed in with a window, found
// again without one, and gone after signing out.
TEST_F(XalOperationsTest, ASignedInUserIsFoundSilentlyAtTheNextStartAndSignsOut) {
    makeController();
    EXPECT_EQ(errorOf("xalSignOut"), "Not signed in");
    {
        CapturedLines log;
        expectTheAccount(call("xalSignIn"));
        EXPECT_TRUE(logged(log, "Signed in using XAL"));
    }
    EXPECT_EQ(browser.openedWindows().size(), 1u);
    // Events are sent in the background, so their arrival is awaited before the bodies are read.
    ASSERT_TRUE(services.waitForEvents(1));
    const Json::Value event = parse(services.eventBodies()[0])["events"][0];
    EXPECT_EQ(event["name"], "user_active");
    {
        ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
        ASSERT_TRUE(settings.read().deviceId.has_value());
        EXPECT_EQ(event["data"]["device_id"].asString(), std::to_string(*settings.read().deviceId));
    }
    {
        // Signed in already: the same user again, and no window.
        CapturedLines log;
        expectTheAccount(call("xalSignIn"));
        EXPECT_TRUE(logged(log, "Already signed in"));
        EXPECT_EQ(browser.openedWindows().size(), 1u);
        // Signing in again while signed in still sends an event of its own.
        ASSERT_TRUE(services.waitForEvents(2));
    }

    makeController();
    controllerObject->startInitialXalSignIn();
    expectTheAccount(call("getInitialXalUserData"));
    // Still the window of the first start: the account came from storage.
    EXPECT_EQ(browser.openedWindows().size(), 1u);
    EXPECT_EQ(errorOf("getInitialXalUserData"), kInitialDataGone);

    auto signedOut = call("xalSignOut");
    EXPECT_FALSE(signedOut.failed()) << signedOut.error().value_or("");
    EXPECT_EQ(errorOf("xalSignOut"), "Not signed in");

    // Gone from storage too: the next start finds nobody.
    makeController();
    controllerObject->startInitialXalSignIn();
    auto nobody = call("getInitialXalUserData");
    ASSERT_FALSE(nobody.failed());
    EXPECT_EQ(*nobody.value(), "{}");
}

TEST_F(XalOperationsTest, ASignInWindowClosedOrNeverOpenedFailsTheSignIn) {
    for (auto mode : {vantor::test::FakeBrowser::Mode::CloseBeforeEnd,
                      vantor::test::FakeBrowser::Mode::RefuseToOpen}) {
        SCOPED_TRACE(static_cast<int>(mode));
        browser.setMode(mode);
        // A fresh controller for each mode, so a failed attempt leaves nothing behind for the
        // next.
        makeController();
        CapturedLines log;
        EXPECT_EQ(errorOf("xalSignIn"), "Failed to sign in");
        EXPECT_TRUE(logged(log, "Failed to sign in using XAL"));
        EXPECT_EQ(errorOf("xalSignOut"), "Not signed in");
    }
    // Neither attempt got as far as logging in to the services API.
    EXPECT_EQ(services.logins(), 0u);
}

// The Java launcher has no user identity, and it knows the method's name but refuses it. The
// unified launcher does offer it and answers that nobody is signed in.
TEST_F(XalOperationsTest, OnlyTheSecondGameLaunchersSignInAtStart) {
    makeController(controller::launcherTypeJava);
    controllerObject->startInitialXalSignIn();
    EXPECT_EQ(controllerObject->userIdentity(), nullptr);
    EXPECT_EQ(errorOf("getInitialXalUserData"),
              "Method 'getInitialXalUserData' is not offered by this launcher");

    makeController(controller::launcherTypeUnified);
    controllerObject->startInitialXalSignIn();
    auto nobody = call("getInitialXalUserData");
    ASSERT_FALSE(nobody.failed()) << *nobody.error();
    EXPECT_EQ(*nobody.value(), "{}");
}

TEST_F(XalOperationsTest, ALaunchRequestThatIsTakenSendsOneLaunchEvent) {
    makeController();
    const std::string unknown = R"({"productId": "nothing"})";
    const std::string quellmar = R"({"productId": "quellmar"})";
    EXPECT_EQ(call("launchProduct", unknown).error(), "Failed to launch product");
    expectTheAccount(call("xalSignIn"));
    ASSERT_TRUE(services.waitForEvents(1));
    // Asked once before and once after signing in: a refused launch sends no event in either
    // state, which the exact count of two below confirms.
    EXPECT_EQ(call("launchProduct", unknown).error(), "Failed to launch product");

    // Not installed: the launch is taken (and fails later), the event goes at once.
    call("launchProduct", quellmar);
    ASSERT_TRUE(services.waitForEvents(2));
    const auto bodies = services.eventBodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The first body belongs to the sign-in, the second to the launch.
    const Json::Value event = parse(bodies[1])["events"][0];
    EXPECT_EQ(event["name"], "launched_product");
    EXPECT_EQ(event["data"]["product_id"], "quellmar");
    // Empty because the product is not installed and so has no version.
    EXPECT_EQ(event["data"]["product_version"], "");
    EXPECT_EQ(event["data"]["product_channel"], "release");
}

}  // namespace
