// XAL's sign-in window in a real browser under a private display: the real
// XAL layer against the loopback identity service signs in or learns that the
// user closed the window, and the window's web view holds what the browser
// reports until XAL's delegate is there.

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "launcher/core/io/xal/XalApi.h"
#include "launcher/core/io/xal/XalWebView.h"
#include "tests/fixtures/fake_identity_service/FakeIdentityService.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/launcher/cef_ui/shell/ShellFixture.h"

namespace shell_test {
namespace {

const char* const kConsentShown = "document.getElementById('consent') ? 'shown' : 'not yet'";
const char* const kBodyText = "document.body ? document.body.textContent : ''";

// What one XAL sign-in with its user interface answered (any thread).
struct SignInOutcome {
    std::atomic<bool> done{false};
    io::XalStatus status = io::XalStatus::Ok;
    XalUserHandle user = nullptr;
};

// XAL's side of one page, recorded; the end is any address below `end`.
class RecordingDelegate final : public client::XalDelegate {
public:
    explicit RecordingDelegate(std::string end) : end_(std::move(end)) {}
    bool navigated(const std::string& url) override {
        std::lock_guard lock(mutex_);
        addresses_.push_back(url);
        return url.rfind(end_, 0) == 0;
    }
    void completed() override { ++completions; }
    void canceled() override { ++cancellations; }
    void failed() override {}

    std::vector<std::string> addresses() {
        std::lock_guard lock(mutex_);
        return addresses_;
    }
    std::atomic<int> completions{0};
    std::atomic<int> cancellations{0};

private:
    std::string end_;
    std::mutex mutex_;
    std::vector<std::string> addresses_;
};

class SignInWindowTest : public ShellTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(vantor::net::initNetworking()); }

    void SetUp() override {
        ShellTest::SetUp();
        // The sign-in pages are served with the loopback authority, which the
        // browser trusts as the launcher's own requests do.
        vantor::net::setDefaultCaBundlePath(identity.caBundlePath());
    }
    void TearDown() override {
        ShellTest::TearDown();
        vantor::net::setDefaultCaBundlePath({});
    }

    client::RootWindowManager& manager() { return *ui->mainContext()->GetRootWindowManager(); }

    // The one open window (the tests open no main window).
    client::RootWindowRef onlyWindow() {
        for (int id = 1; id < 1000; ++id) {
            if (auto window = manager().FindWindowForBrowser(id)) {
                return window;
            }
        }
        return nullptr;
    }

    client::RootWindowRef waitForSignInWindow() {
        client::RootWindowRef window;
        waitFor(
            [&] {
                window = onlyWindow();
                return window != nullptr;
            },
            "the sign-in window");
        return window;
    }

    CefRefPtr<CefBrowser> browserOf(const client::RootWindowRef& window) {
        CefRefPtr<CefBrowser> browser;
        waitFor(
            [&] {
                browser = window->GetBrowser();
                return browser != nullptr;
            },
            "the sign-in browser");
        return browser;
    }

    // The sign-in window once its page answers the script with `expected`.
    client::RootWindowRef waitForPage(const std::string& script, const std::string& expected) {
        auto window = waitForSignInWindow();
        waitForScript(browserOf(window), script, expected);
        return window;
    }

    // Waits for XAL's answer and the window's end, then lets XAL go.
    void expectSignInEnded(const std::shared_ptr<SignInOutcome>& outcome, bool signedIn) {
        waitFor([&] { return outcome->done.load(); }, "the sign-in to end");
        EXPECT_EQ(outcome->status, signedIn ? io::XalStatus::Ok : io::XalStatus::Failed);
        EXPECT_EQ(outcome->user != nullptr, signedIn);
        EXPECT_EQ(identity.grants("authorization_code"), signedIn ? 1u : 0u);
        waitFor([&] { return manager().HasNoWindows(); }, "the sign-in window to go");
        EXPECT_FALSE(logContains("XalWebView error"));
        if (outcome->user != nullptr) {
            XalUserCloseHandle(outcome->user);
            outcome->user = nullptr;
        }
        endXal();
    }

    // Starts a sign-in that waits for the user, and its window once the
    // consent page shows.
    std::shared_ptr<SignInOutcome> startSignInUpToTheConsent(client::RootWindowRef& window) {
        identity.setSignInWaitsForTheUser(true);
        startUi(1);
        auto outcome = startSignIn();
        window = waitForPage(kConsentShown, "shown");
        return outcome;
    }

    // Starts a sign-in with its user interface through the real XAL layer,
    // whose windows come from the factory the main context handed on.
    std::shared_ptr<SignInOutcome> startSignIn() {
        io::XalSettings settings;
        settings.identityServiceAddress = identity.address();
        settings.netQueue.caBundlePath = identity.caBundlePath();
        api = std::make_unique<io::XalApi>(
            vantor::filesystem::default_filesystem(), controller->workDirectory(),
            controller->xalWebViewFactory, [] {}, settings);
        auto outcome = std::make_shared<SignInOutcome>();
        api->addUserWithUiAsync([outcome](io::XalStatus status, XalUserHandle user) {
            outcome->status = status;
            outcome->user = user;
            outcome->done = true;
        });
        return outcome;
    }

    // XAL is process-wide: the next test's context must not start before this
    // one is gone, and its last holder may be a window's task.
    void endXal() {
        if (!api) {
            return;
        }
        std::weak_ptr<io::XalContext> context = api->context();
        api.reset();
        waitFor([&] { return context.expired(); }, "the XAL context to go");
    }

    // The factory called as XAL calls it: elsewhere than the UI thread.
    std::shared_ptr<client::XalWebView> openFromWorker(const std::string& startUrl) {
        std::shared_ptr<client::XalWebView> view;
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            view = controller->xalWebViewFactory(startUrl);
            returned = true;
        });
        waitFor([&] { return returned.load(); }, "the factory to return");
        worker.join();
        return view;
    }

    static void attachFromWorker(const std::shared_ptr<client::XalWebView>& view,
                                 std::shared_ptr<client::XalDelegate> delegate) {
        std::thread worker([&] { view->setDelegate(std::move(delegate)); });
        worker.join();
    }

    vantor::test::FakeIdentityService identity;
    std::unique_ptr<io::XalApi> api;
};

TEST_F(SignInWindowTest, TheEndAddressSignsInAndClosesTheWindow) {
    startUi(1);
    ASSERT_TRUE(controller->xalWebViewFactory);
    EXPECT_EQ(controller->initialSignInsStarted, 1);
    auto outcome = startSignIn();
    expectSignInEnded(outcome, true);
}

TEST_F(SignInWindowTest, FollowingThePageToTheEndSignsIn) {
    client::RootWindowRef window;
    auto outcome = startSignInUpToTheConsent(window);
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    // The page's title reached the window's own delegate.
    waitFor(
        [&] {
            GtkWidget* handle = window->GetWindowHandle();
            const gchar* title =
                handle != nullptr ? gtk_window_get_title(GTK_WINDOW(handle)) : nullptr;
            return title != nullptr && std::string(title) == "Sign in";
        },
        "the page's title on the window");
    EXPECT_FALSE(outcome->done.load());

    evaluate(browser, "(document.getElementById('consent').click(), 'clicked')");
    window = nullptr;
    browser = nullptr;
    expectSignInEnded(outcome, true);
}

TEST_F(SignInWindowTest, ClosingTheWindowCancelsTheSignIn) {
    client::RootWindowRef window;
    auto outcome = startSignInUpToTheConsent(window);
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    window->Close(false);  // as the user closes it
    window = nullptr;
    browser = nullptr;
    expectSignInEnded(outcome, false);
}

// Pages on plain loopback HTTP: a start address that redirects to a page
// that stays, and an end address.
struct SignInPages {
    SignInPages() {
        service.serveRedirect("/signin/start", service.httpUrl("/signin/page"));
        service.serveBytes("/signin/page",
                           "<html><head><title>Page</title></head><body>page</body></html>",
                           "text/html");
        service.serveBytes("/signin/end", "<html><body>end</body></html>", "text/html");
    }
    vantor::test::LoopbackService service;
};

TEST_F(SignInWindowTest, AddressesBeforeXalsDelegateAreHeldAndOfferedInOrder) {
    SignInPages pages;
    startUi(1);
    auto view = openFromWorker(pages.service.httpUrl("/signin/start"));
    ASSERT_TRUE(view);
    // With nothing to tell it ends, the page loaded and the window stays.
    client::RootWindowRef window = waitForPage(kBodyText, "page");
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    EXPECT_FALSE(manager().HasNoWindows());

    auto delegate = std::make_shared<RecordingDelegate>(pages.service.httpUrl("/signin/end"));
    attachFromWorker(view, delegate);
    waitFor([&] { return delegate->addresses().size() >= 2; }, "the held addresses");
    // From the first address on: the delegate was in place before the load.
    EXPECT_EQ(delegate->addresses().front(), pages.service.httpUrl("/signin/start"));
    EXPECT_EQ(delegate->addresses().back(), pages.service.httpUrl("/signin/page"));
    EXPECT_EQ(delegate->completions, 0);

    browser->GetMainFrame()->LoadURL(pages.service.httpUrl("/signin/end"));
    window.reset();
    browser = nullptr;
    waitFor([&] { return manager().HasNoWindows(); }, "the window to close at the end");
    EXPECT_EQ(delegate->addresses().back(), pages.service.httpUrl("/signin/end"));
    EXPECT_EQ(delegate->completions, 1);
    // The window no longer reported to the web view when it went.
    EXPECT_EQ(delegate->cancellations, 0);
    EXPECT_FALSE(logContains("XalWebView error"));
}

TEST_F(SignInWindowTest, AWindowClosedBeforeXalsDelegateIsReportedOnceItIsThere) {
    SignInPages pages;
    startUi(1);
    auto view = openFromWorker(pages.service.httpUrl("/signin/start"));
    ASSERT_TRUE(view);
    client::RootWindowRef window = waitForPage(kBodyText, "page");
    CefRefPtr<CefBrowser> browser = window->GetBrowser();
    window->Close(false);
    window.reset();
    browser = nullptr;
    waitFor([&] { return manager().HasNoWindows(); }, "the window to go");

    auto delegate = std::make_shared<RecordingDelegate>(pages.service.httpUrl("/signin/end"));
    attachFromWorker(view, delegate);
    waitFor([&] { return delegate->cancellations.load() == 1; }, "the cancellation");
    EXPECT_EQ(delegate->addresses().back(), pages.service.httpUrl("/signin/page"));
    EXPECT_EQ(delegate->completions, 0);
    EXPECT_FALSE(logContains("XalWebView error"));
}

TEST_F(SignInWindowTest, NoWindowWithoutAMainContextOrAfterTheLoop) {
    startUi(1);
    auto factory = controller->xalWebViewFactory;
    ui.reset();  // the main context and the UI thread's loop are gone
    std::shared_ptr<client::XalWebView> view = std::make_shared<client::XalWebView>();
    std::thread worker([&] { view = factory("https://127.0.0.1:1/identity"); });
    worker.join();
    EXPECT_EQ(view, nullptr);
}

}  // namespace
}  // namespace shell_test
