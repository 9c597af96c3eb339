// Windows of the launcher under a private display: tracking, placement in
// the registry layer, and the client handler's policies.

#include <atomic>
#include <thread>

#include <gtk/gtk.h>

#include "common/src/utils/platform/RegistryKey.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/PlacementStore.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "tests/fixtures/loopback_service/LoopbackService.h"
#include "tests/launcher/cef_ui/shell/ShellFixture.h"

namespace shell_test {
namespace {

// The tests share a start: startUi(2), and in most of them openMain(), before anything touches a
// window. The accessors below read the process UI directly, so they hold only between startUi and
// the moment a test resets ui.
class WindowTest : public ShellTest {
protected:
    // Neither pointer is checked, so a call before startUi or after ui.reset() would dereference
    // null.
    client::RootWindowManager& manager() { return *ui->mainContext()->GetRootWindowManager(); }

    // A window can exist before it has a browser, hence the wait. A null window counts as having
    // no browser yet, so passing one ends in a failed wait and a null result instead of a crash.
    CefRefPtr<CefBrowser> browserOf(const client::RootWindowRef& window) {
        CefRefPtr<CefBrowser> browser;
        waitFor(
            [&] {
                browser = window ? window->GetBrowser() : nullptr;
                return browser != nullptr;
            },
            "the window's browser");
        return browser;
    }

    // Waits in three stages: the window, its browser, then the status text written by the launcher
    // page. Tests run scripts straight after this call, and without the last stage those could
    // meet a page that is still loading.
    CefRefPtr<CefBrowser> openMain() {
        ui->showMainWindow();
        waitFor([&] { return manager().GetMainWindow() != nullptr; }, "the main window");
        auto browser = browserOf(manager().GetMainWindow());
        waitForScript(browser, "document.getElementById('status').textContent", "Ready: launcher");
        return browser;
    }

    // The copy is made under the lock, so a caller compares a fixed list even if another address
    // is recorded meanwhile.
    std::vector<std::string> openedAddresses() {
        std::lock_guard lock(openedMutex);
        return opened;
    }
};

TEST_F(WindowTest, MainLogAndSignInWindowsAreTrackedUntilTheLastOneGoes) {
    startUi(2);
    auto mainBrowser = openMain();
    auto first = manager().GetMainWindow();
    ui->showMainWindow();  // the same window again, nothing new
    EXPECT_EQ(manager().GetMainWindow(), first);

    controller->showLog(42);
    client::RootWindowRef log;
    waitFor(
        [&] {
            log = nullptr;
            // The log window is found by elimination: at this point only the main window is open
            // besides it, so the first tracked window that isn't `first` must be the log. Each
            // poll starts again from null.
            for (int id = 1; id < 100 && !log; ++id) {
                auto w = manager().FindWindowForBrowser(id);
                if (w && w != first) {
                    log = w;
                }
            }
            return log != nullptr;
        },
        "the log window");
    auto logBrowser = browserOf(log);
    waitForScript(logBrowser, "location.href", "vantor://log/index.html?token=42");

    // The sign-in window is asked for from another thread, which waits.
    client::RootWindowRef signIn;
    std::thread caller(
        [&] { signIn = manager().CreateXalLoginWindow("vantor://launcher/index.html#xal"); });
    waitFor([&] { return signIn != nullptr; }, "the sign-in window");
    // Joined only after the wait: the creation needs the UI thread, which is this one, so joining
    // first would leave both threads waiting for each other.
    caller.join();
    auto signInBrowser = browserOf(signIn);
    EXPECT_EQ(manager().FindWindowForBrowser(signInBrowser->GetIdentifier()), signIn);

    // Closing the main window leaves the others: no decision yet.
    clearLog();
    // The log was emptied just before, so the lines checked from here on stem from this close and
    // the ones after it.
    controller->closeMainWindow();
    waitFor([&] { return manager().GetMainWindow() == nullptr; }, "the main window to close");
    EXPECT_TRUE(logContains("Main window has been closed: "));
    EXPECT_FALSE(logContains("All windows are gone."));

    manager().CloseAllWindows(true);
    waitFor([&] { return manager().HasNoWindows(); }, "every window to close");
    EXPECT_TRUE(logContains("A log window has been closed: "));
    EXPECT_TRUE(logContains("A window has been closed: "));
    // Counts the lines where a search would only show that one exists. Two windows, log and
    // sign-in, close after the main one, so a decision made per window would give 2 here.
    int gone = 0;
    for (const auto& line : logLines()) {
        gone += line.find("All windows are gone.") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(gone, 1);
    EXPECT_TRUE(logContains("Shutting down!"));
}

TEST_F(WindowTest, SignInWindowCreationDoesNotHangOnTheUiThreadOrAfterTheLoop) {
    startUi(2);
    // On the UI thread it opens at once.
    auto window = manager().CreateXalLoginWindow("vantor://launcher/index.html");
    ASSERT_TRUE(window);
    browserOf(window);
    // Posted before Run, because Run blocks this thread until something quits the loop.
    CefPostTask(TID_UI, [] { CefQuitMessageLoop(); });
    client::MainMessageLoop::Get()->Run();
    // The loop has ended: a caller elsewhere gets nothing instead of waiting.
    client::RootWindowRef late = window;
    // `late` starts out as the open window, so finding it null afterwards proves that the call
    // returned and overwrote it. Joining at once, without running the UI thread, means that a call
    // still waiting for that thread would hang the test.
    std::thread caller([&] { late = manager().CreateXalLoginWindow("vantor://launcher/"); });
    caller.join();
    EXPECT_EQ(late, nullptr);
}

TEST_F(WindowTest, ShutdownDisconnectsTheControllerBeforeTheShellGoes) {
    startUi(2);
    openMain();
    // A sign-out or a log line arriving during exit must find no shell
    // object half torn down: the controller lets go of the shell first.
    ui.reset();
    // Comparing the whole list fixes the order and also rules out a repeated or additional step.
    EXPECT_EQ(controller->shutdownSteps,
              (std::vector<std::string>{"disconnect with the shell", "stop work with the shell"}));
}

TEST_F(WindowTest, SignOutsCookieDeletionFromAnotherThreadRunsOnTheUiThreadAndAnswersWhenDone) {
    startUi(2);
    openMain();
    ASSERT_TRUE(controller->clearCookies);
    // As XAL's worker asks at sign-out: the call returns once the deletion,
    // made on the UI thread, has ended.
    std::atomic<bool> answered{false};
    // The call blocks its own thread until the deletion has ended, so this thread has to keep
    // serving UI tasks through waitFor and may join only afterwards.
    std::thread signOut([&] {
        controller->clearCookies();
        answered = true;
    });
    const bool done = waitFor([&] { return answered.load(); }, "the cookie deletion's answer");
    signOut.join();
    EXPECT_TRUE(done);
}

TEST_F(WindowTest, PlacementIsSavedAsTheRecordAndRestored) {
    startUi(2);
    auto browser = openMain();
    auto window = manager().GetMainWindow();
    window->SetBounds(40, 30, 1100, 650);
    auto* gtkWindow = GTK_WINDOW(window->GetWindowHandle());
    // GTK applies a resize later than the call that asks for it. Closing before the new size has
    // arrived could store the old one.
    waitFor(
        [&] {
            int w = 0, h = 0;
            gtk_window_get_size(gtkWindow, &w, &h);
            return w == 1100 && h == 650;
        },
        "the new size");
    controller->closeMainWindow();
    waitFor([&] { return manager().HasNoWindows(); }, "the window to close");

    platform::RegistryKey key(platform::kCurrentUser, u"SOFTWARE\\Vantor\\Tarvelund Launcher");
    ASSERT_TRUE(key.isOpen());
    auto stored = key.readBinary(u"launcher_pos", 64);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 24u);
    auto record = client::decodePlacement(*stored);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, client::WindowKind::Main);
    EXPECT_EQ(record->width, 1100);
    EXPECT_EQ(record->height, 650);
    EXPECT_FALSE(record->maximized);
    // The record's last three bytes, 21 to 23 of 24, must be zero. The expected string is built by
    // count because a literal would end at its first null character.
    EXPECT_EQ(std::string(stored->substr(21)), std::string(3, '\0'));

    // The next main window opens where this one was.
    auto restored = client::LoadWindowPlacement(client::WindowKind::Main, 2);
    EXPECT_EQ(restored.width, 1100);
    EXPECT_EQ(restored.height, 650);
    // Position is compared with the stored record and not with the 40 and 30 asked for, since the
    // window manager may place the window elsewhere.
    EXPECT_EQ(restored.x, record->x);
    EXPECT_EQ(restored.y, record->y);
}

TEST_F(WindowTest, OutsideAddressesGoToTheDesktopsBrowser) {
    startUi(2);
    auto browser = openMain();
    // The comma expression makes the script answer with a plain string and not with whatever
    // window.open returns.
    evaluate(browser, "(window.open('https://example.invalid/news'), 'asked')");
    evaluate(browser,
             "(function(){ var a = document.createElement('a'); a.href = "
             "'https://example.invalid/shop'; a.target = '_blank'; document.body.appendChild(a); "
             "a.click(); return 'clicked'; })()");
    // A file address is asked for last, and the expected list below holds only the two https
    // addresses before it.
    evaluate(browser, "(window.open('file:///etc/passwd'), 'asked')");
    waitFor([&] { return openedAddresses().size() >= 2; }, "the addresses to be handed on");
    auto addresses = openedAddresses();
    EXPECT_EQ(addresses, (std::vector<std::string>{"https://example.invalid/news",
                                                   "https://example.invalid/shop"}));
    // No second launcher window was made, and the page stayed.
    EXPECT_EQ(evaluate(browser, "location.href"), "vantor://launcher/index.html");
}

TEST_F(WindowTest, FailedLoadsShowTheEscapedErrorPage) {
    startUi(2);
    auto browser = openMain();
    // A name that cannot resolve: the page names it, and no markup from it
    // reaches the page.
    browser->GetMainFrame()->LoadURL("https://name-that-does-not-resolve.invalid/a?b=<i>x</i>");
    // The body is checked for null first, as a document may have none while it loads. The text has
    // to begin with the message, so the same words further down a page would not count.
    waitForScript(browser,
                  "document.body && document.body.textContent.indexOf('Failed to load URL "
                  "https://name-that-does-not-resolve.invalid/') === 0 ? 'shown' : 'waiting'",
                  "shown");
    // Had the address been inserted as markup, its <i> would be an element and the count 1.
    EXPECT_EQ(evaluate(browser, "String(document.querySelectorAll('i').length)"), "0");
    EXPECT_EQ(evaluate(browser, "document.bgColor"), "white");
}

TEST_F(WindowTest, CertificateErrorsCancelTheLoad) {
    vantor::test::LoopbackService service;
    service.serveBytes("/secret.html", "<html><body>served</body></html>");
    startUi(2);
    auto browser = openMain();
    std::string url = service.httpsUrl("/secret.html");
    browser->GetMainFrame()->LoadURL(url);
    // On a busy machine WebKit now and then drops the navigation as cancelled
    // before the certificate is judged, and the launcher page stays; such an
    // attempt is made again. The served page must never show.
    const std::string state =
        "document.body && document.body.textContent.indexOf('served') >= 0 ? 'shown' : "
        "document.body && document.body.textContent.indexOf('Failed to load URL " +
        url + "') === 0 ? 'cancelled' : location.href";
    int attempts = 1;
    std::string last;
    waitFor(
        [&] {
            // A script may get no answer while pages change; that becomes a text matching no case,
            // and polling goes on.
            last = tryEvaluate(browser, state).value_or("<no answer>");
            // Loads again only if the launcher page still stands and nothing is loading, so a
            // navigation under way isn't interrupted. With the count starting at 1, there are at
            // most four repeats after the first load.
            if (last == "vantor://launcher/index.html" && !browser->IsLoading() && attempts < 5) {
                ++attempts;
                browser->GetMainFrame()->LoadURL(url);
            }
            // 'shown' ends the wait as well, so a served page fails the check below at once and
            // not after the time limit.
            return last == "cancelled" || last == "shown";
        },
        "the certificate error page");
    EXPECT_EQ(last, "cancelled");
}

TEST_F(WindowTest, CrashedWebProcessReloadsTheStartPage) {
    startUi(2);
    auto browser = openMain();
    // Moves away from the start page first. Otherwise a reload of the current page would look the
    // same as a return to the start page.
    browser->GetMainFrame()->LoadURL("vantor://log/index.html?token=7");
    waitForScript(browser, "document.getElementById('status').textContent", "Ready: log");
    cef_layer::terminateWebProcess(browser);
    // Address and status are read in one script, so both come from the same document. The status
    // text shows that the page's own script ran again after the crash.
    waitForScript(browser, "location.href + ' ' + document.getElementById('status').textContent",
                  "vantor://launcher/index.html Ready: launcher");
}

TEST_F(WindowTest, ConsoleLinesReachTheLogWithTheirSource) {
    startUi(2);
    auto browser = openMain();
    // The two arguments arrive as one line joined by a space: 'hello from the page' and 42 become
    // "hello from the page 42".
    browser->GetMainFrame()->ExecuteJavaScript("console.log('hello from the page', 42)",
                                               "vantor://launcher/js/page.js", 1);
    waitFor([] { return logContains("hello from the page 42"); }, "the console line");
}

}  // namespace
}  // namespace shell_test
