/*
 * Drives XalApi end to end against a fake identity service and a fake browser, and checks the
 * status, the user handle and the side effects of its calls. Several tests share one path: sign in
 * through the browser page, let that api go, then ask silently from a second api that has only the
 * stored file to work from. The fakes count grants, windows and cookie clears, which tells a
 * cached answer from a new request. Locals are destroyed in reverse order, so a HeldUser declared
 * after its api closes the handle while that api still exists.
 */
#include <sys/stat.h>

#include <atomic>
#include <string_view>
#include <thread>

#include "tests/launcher/core/io/xal/XalTestSupport.h"

namespace {

using io::XalStatus;
using xaltest::HeldUser;

class XalSignInTest : public xaltest::XalFixture {};

std::string gamertagOf(io::XalApi& api, XalUserHandle user, XalGamertagComponent component) {
    std::string text;
    EXPECT_EQ(api.getGamertag(user, component, text), XalStatus::Ok);
    return text;
}

TEST_F(XalSignInTest, SilentSignInNeedsTheStoredSignInThatThePageLeaves) {
    {
        // The inner block stands for a first run and the code after it for a second one. Its api
        // has to go out of scope in between, so that the later silent sign-in can rest only on
        // what was written to disk.
        auto api = makeApi();
        auto silent = xaltest::addSilently(*api);
        EXPECT_EQ(silent.status, XalStatus::NoDefaultUser);
        EXPECT_EQ(silent.user, nullptr);
        EXPECT_TRUE(browser.openedWindows().empty());

        auto added = xaltest::addWithUi(*api);
        // Taken before the asserts: a failing ASSERT returns from the test at once, and the handle
        // must still be closed then.
        HeldUser held(added.user);
        ASSERT_EQ(added.status, XalStatus::Ok);
        ASSERT_NE(added.user, nullptr);

        auto opened = browser.openedWindows();
        ASSERT_EQ(opened.size(), 1u);
        // rfind with position 0 can match only at index 0, which makes this a starts-with test;
        // the query that follows is left open.
        EXPECT_EQ(opened[0].rfind(identity.address() + "/authorize?", 0), 0u) << opened[0];
        auto visited = browser.visitedAddresses();
        ASSERT_EQ(visited.size(), 3u);  // the page, its consent step, the end with the code
        EXPECT_EQ(visited[2].rfind(identity.address() + "/signin/done?code=", 0), 0u);

        EXPECT_EQ(gamertagOf(*api, added.user, XalGamertagComponent::Modern), "Corin Vale");
        EXPECT_EQ(gamertagOf(*api, added.user, XalGamertagComponent::UniqueModern),
                  "Corin Vale#042");
        std::string id;
        EXPECT_EQ(api->getUserId(added.user, id), XalStatus::Ok);
        EXPECT_EQ(id, "2535428109876543");
        bool signedIn = false;
        EXPECT_EQ(api->getUserState(added.user, signedIn), XalStatus::Ok);
        EXPECT_TRUE(signedIn);
        EXPECT_EQ(identity.grants("authorization_code"), 1u);
    }

    struct stat info {};
    ASSERT_EQ(::stat(storageFile().native().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0600 lets only the owner read
    // and write, which matters because the file holds a refresh token.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(temp.read(storageFile()).find("refresh_token"), std::string::npos);
    EXPECT_FALSE(temp.has(temp / "xal_user_tokens.tmp"));

    auto api = makeApi();
    auto silent = xaltest::addSilently(*api);
    HeldUser held(silent.user);
    ASSERT_EQ(silent.status, XalStatus::Ok);
    std::string id;
    api->getUserId(silent.user, id);
    EXPECT_EQ(id, "2535428109876543");
    // The silent sign-in costs one refresh grant and no page: the browser belongs to the fixture,
    // so its count of one window still comes from the first block.
    EXPECT_EQ(identity.grants("refresh_token"), 1u);
    EXPECT_EQ(browser.openedWindows().size(), 1u);
}

TEST_F(XalSignInTest, APageThatDoesNotReachItsEndSignsNobodyIn) {
    CapturedLines log;
    {
        auto api = makeApi();
        browser.setMode(vantor::test::FakeBrowser::Mode::CloseBeforeEnd);
        auto closed = xaltest::addWithUi(*api);
        EXPECT_EQ(closed.status, XalStatus::Failed);
        EXPECT_EQ(closed.user, nullptr);
        // Only the first page was visited, against three addresses in a full sign-in, so no code
        // was ever handed out at the end address.
        EXPECT_EQ(browser.visitedAddresses().size(), 1u);

        browser.setMode(vantor::test::FakeBrowser::Mode::RefuseToOpen);
        auto refused = xaltest::addWithUi(*api);
        EXPECT_EQ(refused.status, XalStatus::Failed);
        EXPECT_EQ(refused.user, nullptr);
    }
    // With no code to redeem there is no grant, and without a grant no stored sign-in may appear
    // on disk.
    EXPECT_EQ(identity.grants("authorization_code"), 0u);
    EXPECT_FALSE(temp.has(storageFile()));
    // The capture spans both attempts, so a count of one means that a closed page and a refused
    // window are not both logged as a web view failure.
    EXPECT_EQ(xaltest::countLines(log, "XalWebViewFactory error: failed to create web view"), 1u);
}

TEST_F(XalSignInTest, AStoredSignInTheServiceRefusesOrCannotAnswerGivesItsStatus) {
    struct Case {
        const char* name;
        // Runs after the case's own sign-in has succeeded, so it changes only what the silent
        // attempt meets.
        std::function<void(vantor::test::FakeIdentityService&)> arrange;
        bool unreachable;
        XalStatus expected;
    };
    const Case cases[] = {
        {"revoked", [](auto& service) { service.revokeRefreshTokens(); }, false,
         XalStatus::UiRequired},
        {"server error", [](auto& service) { service.setTokenStatus(503); }, false,
         XalStatus::Failed},
        {"unreachable", [](auto&) {}, true, XalStatus::Network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each case signs in afresh, because the fixture is shared by the whole loop and the
            // first case revokes the refresh tokens stored until then.
            auto api = makeApi();
            auto added = xaltest::addWithUi(*api);
            HeldUser held(added.user);
            ASSERT_EQ(added.status, XalStatus::Ok);
        }
        c.arrange(identity);
        auto current = settings();
        if (c.unreachable) {
            // This service lives only to the end of the if block. Its address is copied into the
            // settings and then leads to a service that has gone, which must give Network and not
            // Failed.
            vantor::test::LoopbackService gone;
            current.identityServiceAddress = gone.httpUrl("/identity");
        }
        auto api = makeApiWith(current);
        auto silent = xaltest::addSilently(*api);
        EXPECT_EQ(silent.status, c.expected);
        EXPECT_EQ(silent.user, nullptr);
        // Undoes the 503 of the second case; the third begins with a sign-in at the same service,
        // which would otherwise meet that status.
        identity.setTokenStatus(0);
    }
}

TEST_F(XalSignInTest, TokensAreRenewedOnceTheirLifetimeHasRunOut) {
    // Access tokens are stale as soon as they are issued, so a new relying party token first costs
    // a refresh grant. The counts below rest on that.
    identity.setAccessTokenLifetime(std::chrono::seconds(0));
    auto api = makeApi();
    auto added = xaltest::addWithUi(*api);
    HeldUser held(added.user);
    ASSERT_EQ(added.status, XalStatus::Ok);
    const std::string address = "https://services.vantor.example/";

    auto first = xaltest::token(*api, added.user, address);
    ASSERT_EQ(first.first, XalStatus::Ok);
    EXPECT_TRUE(identity.isRelyingPartyToken(first.second));
    EXPECT_EQ(identity.grants("refresh_token"), 1u);

    auto cached = xaltest::token(*api, added.user, address);
    // The whole pair is equal and the issue count stays at 1: the token for this address came from
    // the cache, although the access token behind it had run out.
    EXPECT_EQ(cached, first);
    EXPECT_EQ(identity.relyingPartyTokensIssued(), 1u);

    auto forced = xaltest::token(*api, added.user, address, true);
    ASSERT_EQ(forced.first, XalStatus::Ok);
    EXPECT_NE(forced.second, first.second);
    EXPECT_EQ(identity.grants("refresh_token"), 2u);

    // From here relying party tokens are stale on arrival as well. The forced call is the third
    // issue, and the plain call after it cannot use the cache and makes the fourth.
    identity.setRelyingPartyTokenLifetime(std::chrono::seconds(0));
    auto shortLived = xaltest::token(*api, added.user, address, true);
    auto renewed = xaltest::token(*api, added.user, address);
    ASSERT_EQ(renewed.first, XalStatus::Ok);
    EXPECT_NE(renewed.second, shortLived.second);
    EXPECT_EQ(identity.relyingPartyTokensIssued(), 4u);

    auto bytes = xaltest::picture(*api, added.user);
    EXPECT_EQ(bytes.first, XalStatus::Ok);
    EXPECT_EQ(std::string(bytes.second.begin(), bytes.second.end()),
              vantor::test::FakeAccount{}.picture);
}

TEST_F(XalSignInTest, SigningOutForgetsTheStoredSignInAndTheCookies) {
    {
        auto api = makeApi();
        // No HeldUser in this block: a successful sign-out already releases the handle, and a
        // second close would act on a handle that is gone.
        auto added = xaltest::addWithUi(*api);
        ASSERT_EQ(added.status, XalStatus::Ok);
        ASSERT_TRUE(temp.has(storageFile()));
        // The wrapper releases the handle once the sign-out succeeded.
        EXPECT_EQ(xaltest::signOut(*api, added.user), XalStatus::Ok);
        EXPECT_FALSE(temp.has(storageFile()));
        EXPECT_EQ(browser.cookieClears(), 1u);
        // Signing out of nothing: no stored file is no failure.
        auto again = xaltest::addWithUi(*api);
        ASSERT_EQ(again.status, XalStatus::Ok);
        // The file is taken away behind the api's back, so the sign-out finds nothing to delete
        // and must still report Ok.
        std::error_code ec;
        fs.remove_file(storageFile(), ec);
        EXPECT_EQ(xaltest::signOut(*api, again.user), XalStatus::Ok);
    }
    auto api = makeApi();
    EXPECT_EQ(xaltest::addSilently(*api).status, XalStatus::NoDefaultUser);
}

TEST_F(XalSignInTest, AnUnwritableFolderSignsInForThisRunOnly) {
    // The folder is never created, so the tokens cannot be saved. The sign-in itself must still
    // succeed, the api must not create the folder, and a later api must find no user.
    auto missing = temp / "missing";
    {
        auto api = makeApi(missing);
        auto added = xaltest::addWithUi(*api);
        HeldUser held(added.user);
        EXPECT_EQ(added.status, XalStatus::Ok);
    }
    EXPECT_FALSE(temp.has(missing));
    auto api = makeApi(missing);
    EXPECT_EQ(xaltest::addSilently(*api).status, XalStatus::NoDefaultUser);
}

TEST_F(XalSignInTest, AXalThatDidNotStartRefusesEveryCallAtOnce) {
    auto current = settings();
    // Without a client id XAL does not start, and the silent call answers NotInitialized.
    current.clientId.clear();
    io::XalApi api(fs, temp.root(), browser.factory(), browser.cookieClearer(), current);
    // Comparing thread ids shows that the callback runs inside the call itself, which is why a
    // plain bool is enough here and no future is needed.
    auto caller = std::this_thread::get_id();
    bool called = false;
    api.tryAddDefaultUserSilentlyAsync([&](XalStatus status, XalUserHandle user) {
        EXPECT_EQ(status, XalStatus::NotInitialized);
        EXPECT_EQ(user, nullptr);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        called = true;
    });
    EXPECT_TRUE(called);
    // Cleared so that the second check cannot pass on the first callback's result.
    called = false;
    api.getGamerPictureAsync(nullptr, XalGamerPictureSize::Small,
                             [&](XalStatus status, std::vector<std::uint8_t> bytes) {
                                 EXPECT_EQ(status, XalStatus::Failed);
                                 EXPECT_TRUE(bytes.empty());
                                 called = true;
                             });
    EXPECT_TRUE(called);
}

TEST_F(XalSignInTest, ASecondInitialisationIsRefused) {
    auto api = makeApi();
    XalInitArgs args{};
    args.clientId = "00000000441CC96B";
    args.identityServiceAddress = "https://127.0.0.1:1/identity";
    // Goes to XAL directly while the fixture's api still holds the running context, and borrows
    // that context's queue. XAL is process-wide, so this must be refused without harm to the first
    // one.
    HRESULT again = XalInitialize(&args, api->context()->queue());
    EXPECT_EQ(io::XalApi::toXalStatus(again), XalStatus::AlreadyInitialized);
    // The first one still works.
    EXPECT_EQ(xaltest::addSilently(*api).status, XalStatus::NoDefaultUser);
}

TEST_F(XalSignInTest, TheContextMayGoInsideACompletionOnItsWorker) {
    auto api = makeApi();
    std::promise<XalStatus> done;
    auto future = done.get_future();
    api->tryAddDefaultUserSilentlyAsync(
        [&done](XalStatus status, XalUserHandle) { done.set_value(status); });
    // The call in flight is now the context's last holder; it lets go on the
    // worker once the callback has returned.
    api.reset();
    EXPECT_EQ(xaltest::waitFor(future), XalStatus::NoDefaultUser);

    auto next = makeApi();
    EXPECT_EQ(xaltest::addSilently(*next).status, XalStatus::NoDefaultUser);
}

TEST(XalStatusTest, ResultCodesMapToStatuses) {
    // Codes are matched one by one, not by sign or range: 1 is a success code by the HRESULT
    // convention and still gives Failed, and 0x8923510B gives Failed between two neighbours that
    // have statuses of their own.
    const std::pair<std::uint32_t, XalStatus> cases[] = {
        {0, XalStatus::Ok},
        {1, XalStatus::Failed},
        {0x80004005u, XalStatus::Failed},
        {0x89235100u, XalStatus::NotInitialized},
        {0x89235101u, XalStatus::AlreadyInitialized},
        {0x8923510Au, XalStatus::UnexpectedAccount},
        {0x8923510Bu, XalStatus::Failed},
        {0x8923510Cu, XalStatus::DeviceUser},
        {0x89235111u, XalStatus::NoDefaultUser},
        {0x89235113u, XalStatus::NoAccountProvider},
        {0x89235114u, XalStatus::Failed},
    };
    for (const auto& [code, status] : cases) {
        // The table holds unsigned values because HRESULT is a signed 32-bit type; the cast keeps
        // the bits.
        EXPECT_EQ(io::XalApi::toXalStatus(static_cast<HRESULT>(code)), status) << std::hex << code;
    }
}

TEST(XalUserQueriesTest, ANullUserIsNotSignedInAndHasNoGamertag) {
    auto& fs = vantor::filesystem::default_filesystem();
    io::XalSettings unused;
    unused.clientId.clear();
    io::XalApi api(fs, "/nonexistent", {}, {}, unused);
    // Preset to true, and the gamertag below to a stale text, so that the test sees the calls
    // overwrite their outputs. A null user is a valid question for the state (Ok, not signed in)
    // but a failure for the gamertag, which is emptied all the same.
    bool signedIn = true;
    EXPECT_EQ(api.getUserState(nullptr, signedIn), XalStatus::Ok);
    EXPECT_FALSE(signedIn);
    std::string gamertag = "stale";
    EXPECT_EQ(api.getGamertag(nullptr, XalGamertagComponent::Modern, gamertag), XalStatus::Failed);
    EXPECT_EQ(gamertag, "");
}

}  // namespace
