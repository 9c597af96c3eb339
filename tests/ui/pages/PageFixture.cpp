/*
 * Runs the launcher and its browser shell inside the test process against a services process and a
 * folder made for each test, and turns a person's actions into scripts sent to the page. SetUp
 * comes first, because startLauncher reads the services' environment; startLauncher comes before
 * any page action, because it fills `browser`, the page that scripts run in. The click, type,
 * choose, text and visible helpers build a script and hand it to evaluate, which runs the main
 * context until the answer arrives. Tests may point `browser` at another window and back again.
 * Two files in the test folder signal the child process to go on.
 */
#include "tests/ui/pages/PageFixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/src/net/InitNetworking.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/application/entry/ServiceOverrides.h"
#include "launcher/cef_ui/LauncherShellController.h"
#include "launcher/cef_ui/layer/CefBrowserExtras.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "launcher/core/controller/LauncherType.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/fixtures/child_processes/BrowserHelperProcesses.h"
#include "tests/fixtures/xvfb/XvfbDisplay.h"
#include "tests/launcher/cef_ui/bridge_pages/SanitizedWebProcesses.h"
#include "tests/launcher/cef_ui/shell/UiThreadWaits.h"

namespace page_test {

// Escapes only double quotes and backslashes, so a"b becomes "a\"b". Other characters pass through
// unchanged, so the text has to be a single line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// A failed ASSERT here skips the test body, but GoogleTest still calls TearDown, which therefore
// has to cope with a launcher that was never made.
void PageTest::SetUp() {
    test_fixtures::ensureXvfbDisplay();
    bridge_page_test::prepareWebProcessEnvironment();
    ASSERT_TRUE(vantor::net::initNetworking());
    model::registerModelTypes();
    // The process id and the test name keep test processes running side by side out of each
    // other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("page_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again: a game-end file left by an earlier run would signal the end
    // before the game had started.
    std::filesystem::remove_all(folder);
    for (const char* part : {"config", "data", "cache", "work"}) {
        std::filesystem::create_directories(folder / part);
    }
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    // The two file paths given here must stay the same as those written by letTheGameEnd and
    // letTheDownloadGoOn.
    services = std::make_unique<vantor::test::LocalServicesProcess>(
        LOCAL_SERVICES_PROGRAM, folder / "state",
        std::vector<std::string>{"--game-jar", TEST_GAME_JAR, "--data-mb", "2", "--game-end-file",
                                 (folder / "game-end").string(), "--data-hold-file",
                                 (folder / "data-go-on").string()});
    ASSERT_TRUE(services->waitForReady()) << services->readyLine();
}

void PageTest::TearDown() {
    // Both signals are given even if the test stopped halfway, so that nothing is still held back
    // while the rest is taken down.
    letTheGameEnd();
    letTheDownloadGoOn();
    browser = nullptr;
    // XAL is one per process: the next test's must not meet this one's.
    std::weak_ptr<io::XalContext> xal;
    // No launcher exists when the test ended before startLauncher made one. The weak pointer
    // watches the context without keeping it alive.
    if (launcher && launcher->userIdentity()) {
        xal = launcher->userIdentity()->xalContext();
    }
    // The shell was initialized with the launcher, so it goes first; the reference to its browser
    // was dropped above.
    ui.reset();
    launcher.reset();
    // The engine's helpers use the folders removed below.
    const std::string left = test_fixtures::endBrowserHelpers();
    EXPECT_EQ(left, "") << "browser helper processes outlived the test";
    // The last reference may be let go a little after the launcher is reset, so this waits up to
    // 60 seconds and stops as soon as the context is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!xal.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(xal.expired()) << "the XAL context outlived the launcher";
    services.reset();
    // startLauncher stored this test's type; storing Java here gives whatever runs next the same
    // starting point.
    controller::storeLauncherType(controller::launcherTypeJava);
    vantor::net::setDefaultCaBundlePath({});
    // With an error code the removal does not throw, so a file that cannot be deleted does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

CefRefPtr<CefBrowser> PageTest::startLauncher(std::int32_t launcherType) {
    controller::storeLauncherType(launcherType);
    const auto environment = services->environment();
    // Settings are looked up in the services' own map, not in the process environment; a name the
    // map lacks counts as unset.
    controller::ControllerServiceSettings settings = launcher_entry::serviceSettingsFromEnvironment(
        [environment](const char* name) -> std::optional<std::string> {
            auto found = environment.find(name);
            return found == environment.end() ? std::nullopt
                                              : std::optional<std::string>(found->second);
        });
    settings.interfaceStateSaveDelay = std::chrono::milliseconds(100);
    launcher = std::make_shared<controller::LauncherController>(
        &vantor::filesystem::default_filesystem(),
        vantor::filesystem::path::from_native((folder / "work").string()),
        controller::JavaRuntimeLocation{0, vantor::filesystem::path::from_native(JAVA_RUNTIME)},
        std::nullopt, std::nullopt, true, settings);

    ui::CefUI::Options options;
    options.adapter = [](std::shared_ptr<controller::LauncherController> controller)
        -> std::shared_ptr<client::ShellController> {
        return std::make_shared<client::LauncherShellController>(std::move(controller));
    };
    // Outside addresses would go to the desktop: none is expected.
    options.opener = [](const std::string& url) { ADD_FAILURE() << "opened outside: " << url; };
    options.webExtensionsDirectory = PAGE_EXTENSION_FOLDER;
    ui = std::make_unique<ui::CefUI>(vantor::filesystem::default_filesystem(), 0, nullptr, options);
    EXPECT_EQ(ui->initialize(launcher), 0);
    ui->showMainWindow();
    // The browser appears only while the UI thread runs. If the wait runs out, the function
    // returns null.
    waitFor(
        [&] {
            browser = shell_test::currentMainBrowser(*ui);
            return browser != nullptr;
        },
        "the main window's browser");
    return browser;
}

bool PageTest::waitFor(const std::function<bool()>& condition, const std::string& what) {
    return shell_test::runUiUntil(condition, what, std::chrono::seconds(120));
}

// Makes up to 24 attempts of 5 seconds each, 120 seconds in all. A script can run more than once,
// so one with side effects should bear repeating.
std::string PageTest::evaluate(const std::string& script) {
    struct Answer {
        bool done = false;
        std::string value;
    };
    for (int attempt = 0; attempt < 24; ++attempt) {
        // Shared with the callback, because an answer may still come after its attempt was given
        // up and the loop has moved on.
        auto answer = std::make_shared<Answer>();
        cef_layer::evaluateScript(browser, script, [answer](bool ok, const std::string& value) {
            answer->value = ok ? value : "<error: " + value + ">";
            answer->done = true;
        });
        // A navigation can overtake an evaluation, which is then never
        // answered: it is asked again.
        const auto retry = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        cef_layer::runMainContextUntil(
            [&] { return answer->done || std::chrono::steady_clock::now() > retry; });
        if (answer->done) {
            return answer->value;
        }
    }
    ADD_FAILURE() << "no answer to " << script;
    return "<no answer>";
}

// Each round runs the script afresh, so it should only read the page. An "<error: ...>" answer
// just counts as not yet equal, which lets a script throw until its element exists.
bool PageTest::waitForValue(const std::string& script, const std::string& expected) {
    std::string last;
    const bool reached = waitFor(
        [&] {
            last = evaluate(script);
            return last == expected;
        },
        script + " == " + expected);
    EXPECT_TRUE(reached) << "last value: " << last;
    return reached;
}

// "clicked" shows only that the element was found; whether the click had its effect is for the
// caller to wait for.
void PageTest::click(const std::string& selector) {
    EXPECT_EQ(evaluate("(function(){var e=document.querySelector(" + quoted(selector) +
                       ");if(!e)return 'missing';e.click();return 'clicked';})()"),
              "clicked")
        << selector;
}

// Setting a value from a script fires no events, so input and change are sent by hand for the
// page's listeners. The old text is replaced; an empty value clears the field.
void PageTest::type(const std::string& selector, const std::string& value) {
    EXPECT_EQ(evaluate("(function(){var e=document.querySelector(" + quoted(selector) +
                       ");if(!e)return 'missing';e.focus();e.value=" + quoted(value) +
                       ";e.dispatchEvent(new Event('input',{bubbles:true}));"
                       "e.dispatchEvent(new Event('change',{bubbles:true}));return 'typed';})()"),
              "typed")
        << selector;
}

// Takes the first option whose text begins with the label, so "Latest release" also finds an
// option that goes on after those words.
void PageTest::choose(const std::string& selector, const std::string& label) {
    EXPECT_EQ(evaluate("(function(){var e=document.querySelector(" + quoted(selector) +
                       ");if(!e)return 'missing';var o=Array.prototype.find.call(e.options,"
                       "function(o){return o.textContent.indexOf(" +
                       quoted(label) +
                       ")===0;});if(!o)return 'no option';e.focus();e.value=o.value;"
                       "e.dispatchEvent(new Event('change',{bubbles:true}));return 'chosen';})()"),
              "chosen")
        << selector << " " << label;
}

std::string PageTest::text(const std::string& selector) {
    return evaluate("(function(){var e=document.querySelector(" + quoted(selector) +
                    ");return e?e.textContent:'<missing>';})()");
}

// offsetParent is null when the element or an ancestor has display: none, and also for
// fixed-position elements. A missing element counts as not visible.
bool PageTest::visible(const std::string& selector) {
    return evaluate("(function(){var e=document.querySelector(" + quoted(selector) +
                    ");return e&&e.offsetParent!==null?'yes':'no';})()") == "yes";
}

void PageTest::expectConnectionNotice() {
    const std::string connected = evaluate("typeof TVLauncher === 'object' ? 'yes' : 'no'");
    const std::string notice = text("#connection");
    if (connected == "yes") {
        EXPECT_EQ(notice, "");
    } else {
        EXPECT_EQ(notice, "The launcher is not connected to this page.");
    }
}

// Failures in typing or clicking do not stop the steps; the result depends only on the notice at
// the end.
bool PageTest::signInToTheJavaGame() {
    const auto& environment = services->environment();
    type("#java-username", environment.at("VANTOR_LOCAL_LEGACY_USER"));
    type("#java-password", environment.at("VANTOR_LOCAL_LEGACY_PASSWORD"));
    click("#java-sign-in-button");
    return waitForValue("document.querySelector('#java-account-notice').textContent", "Signed in.");
}

// Returns the first listed log window that has a browser, or null when none came in time.
CefRefPtr<CefBrowser> PageTest::waitForLogWindow() {
    CefRefPtr<CefBrowser> log;
    waitFor(
        [&] {
            auto* manager = ui->mainContext()->GetRootWindowManager();
            for (const auto& window : manager->GetLogWindows()) {
                log = window->GetBrowser();
                if (log) {
                    return true;
                }
            }
            return false;
        },
        "a log window");
    return log;
}

// The temporary stream creates the file and closes it at the end of the statement, so the signal
// is on disk when the call returns.
void PageTest::letTheDownloadGoOn() {
    std::ofstream(folder / "data-go-on") << "go on";
}

void PageTest::letTheGameEnd() {
    std::ofstream(folder / "game-end") << "end";
}

void PageTest::snapshot(const std::string& name) {
    std::filesystem::create_directories(PAGE_ARTEFACTS);
    const std::filesystem::path file = std::filesystem::path(PAGE_ARTEFACTS) / (name + ".png");
    // Kept apart from `ok` so that a failed write ends the wait at once and is reported as a
    // failure, not as a timeout.
    bool done = false;
    bool ok = false;
    cef_layer::snapshotToPng(browser, file.string(), [&](bool written) {
        ok = written;
        done = true;
    });
    waitFor([&] { return done; }, "the snapshot " + name);
    EXPECT_TRUE(ok) << file;
}

}  // namespace page_test
