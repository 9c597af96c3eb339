/*
 * Gives the shell's tests one display and log capture per process, and fresh folders, a recording
 * controller and a UI per test. SetUp points the XDG variables at the new folders before startUi
 * builds the UI around the controller, whose game session hands the callbacks it receives back to
 * the controller for the test to call. The script helpers build on one another: tryEvaluate asks
 * once, and the others repeat it through waitFor, which keeps the UI thread's main context
 * running. TearDown takes things apart in a fixed order: the UI, the controller, the engine's
 * helper processes, then the folders they use.
 */
#include "tests/launcher/cef_ui/shell/ShellFixture.h"

#include <unistd.h>

#include "common/src/utils/logging/LogDestinations.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "tests/fixtures/child_processes/BrowserHelperProcesses.h"
#include "tests/fixtures/xvfb/XvfbDisplay.h"
#include "tests/launcher/cef_ui/shell/UiThreadWaits.h"
#include "tests/support/log_capture/ProcessLog.h"

namespace shell_test {
namespace {

// Once per process: the display and the log capture.
class ShellEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this after main has started the run and before the first test, so a test can
    // count on the display.
    void SetUp() override {
        test_fixtures::ensureXvfbDisplay();
        test_support::ProcessLog::install();
    }
};

// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* registered = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace

// Both callbacks are dropped. A test that needs to call them uses the controller's recording
// session, which stores them in gameShutdownCheck and gameShowMainWindow.
void FakeGameSession::setShutdownCheckCallback(std::function<void()>) {}
void FakeGameSession::setShowMainWindowCallback(std::function<void()>) {}

// A missing context and a context without a window manager count the same. The leading space lets
// the text be appended to a step's name, as in "stop work with the shell".
std::string TestShellController::shellState() {
    client::MainContext* context = client::MainContext::Get();
    return context != nullptr && context->GetRootWindowManager() != nullptr ? " with the shell"
                                                                            : " without it";
}

vantor::filesystem::path TestShellController::workDirectory() const {
    return vantor::filesystem::path::from_native(work.string());
}

std::unique_ptr<client::GameSession> TestShellController::createGameSession(
    vantor::filesystem::base_filesystem&) {
    if (gameSessionFactory) {
        return gameSessionFactory();
    }
    struct Recording final : client::GameSession {
        // Not owning: the controller must outlive the session whenever a callback is set.
        TestShellController* owner;
        // Shared with the controller's gameIdle, so a test can change the answer after the session
        // was made.
        std::shared_ptr<std::atomic<bool>> idle;
        bool isIdle() override { return *idle; }
        void setShutdownCheckCallback(std::function<void()> callback) override {
            owner->gameShutdownCheck = std::move(callback);
        }
        void setShowMainWindowCallback(std::function<void()> callback) override {
            owner->gameShowMainWindow = std::move(callback);
        }
        void AttachLogConsumer(std::uint32_t, std::shared_ptr<LogConsumer>) override {}
        void DetachLogConsumer(const std::shared_ptr<LogConsumer>&) override {}
    };
    auto session = std::make_unique<Recording>();
    session->owner = this;
    session->idle = gameIdle;
    return session;
}

std::vector<std::string> logLines() {
    return test_support::ProcessLog::lines();
}

bool logContains(const std::string& text) {
    return test_support::ProcessLog::contains(text);
}

void clearLog() {
    test_support::ProcessLog::clear();
}

void ShellTest::SetUp() {
    // The process id keeps test processes running side by side apart, and the test name separates
    // the tests within one. Leftovers under the same name are removed first.
    folder = std::filesystem::temp_directory_path() /
             ("shell_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "cache");
    std::filesystem::create_directories(folder / "work");
    // The final 1 overwrites the value the previous test set, since TearDown does not restore
    // these variables.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    controller = std::make_shared<TestShellController>();
    controller->work = folder / "work";
    // The capture belongs to the process, so lines from earlier tests would otherwise satisfy
    // logContains.
    clearLog();
}

void ShellTest::TearDown() {
    // The UI goes first because the recording session made for it points to the controller without
    // owning it.
    ui.reset();
    controller.reset();
    // The engine's helpers use the folders removed next.
    const std::string left = test_fixtures::endBrowserHelpers();
    EXPECT_EQ(left, "") << "browser helper processes outlived the test";
    // With an error code the removal does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

ui::CefUI& ShellTest::startUi(std::int32_t launcherType) {
    controller->type = launcherType;
    ui::CefUI::Options options;
    auto shell = controller;
    // The controller passed in is ignored; startUi gives none. The copied pointer keeps the test's
    // controller alive as long as the options hold this function.
    options.adapter = [shell](std::shared_ptr<controller::LauncherController>) { return shell; };
    options.opener = [this](const std::string& url) {
        std::lock_guard lock(openedMutex);
        opened.push_back(url);
    };
    options.webExtensionsDirectory = webExtensionsDirectory;
    ui = std::make_unique<ui::CefUI>(vantor::filesystem::default_filesystem(), 0, nullptr, options);
    // An ASSERT needs a function returning void, so a failed start is only recorded here and the
    // caller still gets the UI.
    EXPECT_EQ(ui->initialize(nullptr), 0);
    return *ui;
}

CefRefPtr<CefBrowser> ShellTest::mainBrowser() {
    CefRefPtr<CefBrowser> browser;
    waitFor(
        [&] {
            browser = currentMainBrowser(*ui);
            return browser != nullptr;
        },
        "the main window's browser");
    return browser;
}

bool ShellTest::waitFor(const std::function<bool()>& condition, const char* what) {
    return runUiUntil(condition, what, std::chrono::seconds(60));
}

std::optional<std::string> ShellTest::tryEvaluate(CefRefPtr<CefBrowser> browser,
                                                  const std::string& script) {
    // Shared with the callback, which may come after the wait gave up.
    struct Answer {
        bool done = false;
        std::string value;
    };
    auto answer = std::make_shared<Answer>();
    cef_layer::evaluateScript(browser, script, [answer](bool ok, const std::string& text) {
        // A script error becomes an ordinary answer, so evaluate returns its text and does not ask
        // again. Only silence counts as no answer.
        answer->value = ok ? text : "<error: " + text + ">";
        answer->done = true;
    });
    // WebKit drops an evaluation that a navigation overtakes without
    // answering it; such a call is asked again.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Ends on the answer or after three seconds, whichever comes first. Called from a waitFor
    // condition, it runs the main context inside the outer wait, which leaves room for about
    // twenty silent attempts in 60 seconds.
    cef_layer::runMainContextUntil(
        [&] { return answer->done || std::chrono::steady_clock::now() > giveUp; });
    if (!answer->done) {
        return std::nullopt;
    }
    return answer->value;
}

// The script may run more than once, because an unanswered attempt is repeated; it should be
// harmless to repeat.
std::string ShellTest::evaluate(CefRefPtr<CefBrowser> browser, const std::string& script) {
    std::optional<std::string> value;
    waitFor(
        [&] {
            value = tryEvaluate(browser, script);
            return value.has_value();
        },
        script.c_str());
    return value.value_or("<no answer>");
}

bool ShellTest::waitForScript(CefRefPtr<CefBrowser> browser, const std::string& script,
                              const std::string& expected) {
    std::string last;
    bool matched = waitFor(
        [&] {
            last = tryEvaluate(browser, script).value_or("<no answer>");
            return last == expected;
        },
        script.c_str());
    // Repeats the comparison so that a failure shows the last answer and not just that the wait
    // ended.
    EXPECT_EQ(last, expected);
    return matched;
}

bool ShellTest::loadAndWaitForScript(CefRefPtr<CefBrowser> browser, const std::string& url,
                                     const std::string& script, const std::string& expected) {
    const std::optional<std::string> before = tryEvaluate(browser, "location.href");
    browser->GetMainFrame()->LoadURL(url);
    int loads = 1;
    std::string last;
    const bool matched = waitFor(
        [&] {
            last = tryEvaluate(browser, script).value_or("<no answer>");
            if (last == expected) {
                return true;
            }
            // A load is repeated only when none is under way and the address is still the one from
            // before. The count starts at 1 for the load above, so at most four more follow.
            if (loads < 5 && !browser->IsLoading() &&
                tryEvaluate(browser, "location.href") == before) {
                ++loads;
                browser->GetMainFrame()->LoadURL(url);
            }
            return false;
        },
        script.c_str());
    EXPECT_EQ(last, expected) << "after " << loads << " loads of " << url;
    return matched;
}

}  // namespace shell_test
