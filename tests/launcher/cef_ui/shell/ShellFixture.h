#pragma once
// What the shell's tests share: a recording controller, a game session whose
// idleness the test sets, captured log lines, private folders for the
// registry layer and WebKit, and waits on the UI thread's main context.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/cef_ui/layer/CefBrowserExtras.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/cef_ui/shell/CefUI.h"
#include "launcher/cef_ui/shell/ShellController.h"

namespace shell_test {

class FakeGameSession final : public client::GameSession {
public:
    explicit FakeGameSession(std::shared_ptr<std::atomic<bool>> idle) : idle_(std::move(idle)) {}
    bool isIdle() override { return *idle_; }
    void setShutdownCheckCallback(std::function<void()> callback) override;
    void setShowMainWindowCallback(std::function<void()> callback) override;
    void AttachLogConsumer(std::uint32_t, std::shared_ptr<LogConsumer>) override {}
    void DetachLogConsumer(const std::shared_ptr<LogConsumer>&) override {}

private:
    std::shared_ptr<std::atomic<bool>> idle_;
};

class TestShellController final : public client::ShellController {
public:
    std::int32_t type = 2;
    std::filesystem::path work;
    std::shared_ptr<std::atomic<bool>> gameIdle = std::make_shared<std::atomic<bool>>(true);
    ExtractFileCallback extractFile;
    std::function<void(std::uint32_t)> showLog;
    std::function<void()> closeMainWindow;
    std::function<void()> clearCookies;
    client::XalWebViewFactory xalWebViewFactory;
    int initialSignInsStarted = 0;
    std::function<void()> gameShutdownCheck;
    std::function<void()> gameShowMainWindow;
    bool uiInitialized = false;
    // Makes the Java game's session in place of the recording one, when a
    // test gives it (it may give none).
    std::function<std::unique_ptr<client::GameSession>()> gameSessionFactory;
    // Makes the page bridge, when a test gives one.
    std::function<std::shared_ptr<client::BrowserBridge>()> bridgeFactory;

    std::int32_t launcherType() const override { return type; }
    vantor::filesystem::path workDirectory() const override;
    std::optional<vantor::filesystem::path> lockDirectory() const override { return std::nullopt; }
    std::unique_ptr<client::GameSession> createGameSession(
        vantor::filesystem::base_filesystem&) override;
    void setExtractFileCallback(ExtractFileCallback callback) override {
        extractFile = std::move(callback);
    }
    void setShowLogCallback(std::function<void(std::uint32_t)> callback) override {
        showLog = std::move(callback);
    }
    void setCloseMainWindowCallback(std::function<void()> callback) override {
        closeMainWindow = std::move(callback);
    }
    void setClearCookiesCallback(std::function<void()> callback) override {
        clearCookies = std::move(callback);
    }
    void setXalWebViewFactory(client::XalWebViewFactory factory) override {
        xalWebViewFactory = std::move(factory);
    }
    void startInitialXalSignIn() override { ++initialSignInsStarted; }
    std::shared_ptr<client::BrowserBridge> createBrowserBridge() override {
        return bridgeFactory ? bridgeFactory() : nullptr;
    }
    void onUiInitialized() override { uiInitialized = true; }
    // What shutdown asked of the controller, in order, and whether the
    // shell's window manager was still there at the time.
    std::vector<std::string> shutdownSteps;
    void disconnectShell() override { shutdownSteps.push_back("disconnect" + shellState()); }
    void stopWork() override { shutdownSteps.push_back("stop work" + shellState()); }
    static std::string shellState();
};

// Lines the log wrote since the test began (any thread).
std::vector<std::string> logLines();
bool logContains(const std::string& text);
void clearLog();

// A test with a display, private folders and the log captured.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the process UI for the test controller and initialises it.
    ui::CefUI& startUi(std::int32_t launcherType = 2);

    // Runs the UI thread's main context until the condition holds; fails
    // the test after a generous deadline (a failsafe, not a timing).
    bool waitFor(const std::function<bool()>& condition, const char* what);
    // The main window's browser once it exists (null when the wait gave up).
    CefRefPtr<CefBrowser> mainBrowser();
    // Evaluates the script in the browser until it answers `expected`.
    bool waitForScript(CefRefPtr<CefBrowser> browser, const std::string& script,
                       const std::string& expected);
    // Loads the address, then waits as waitForScript does. On a busy machine
    // WebKit now and then drops a navigation as cancelled and the page before
    // stays; such a load is made again (five loads at most).
    bool loadAndWaitForScript(CefRefPtr<CefBrowser> browser, const std::string& url,
                              const std::string& script, const std::string& expected);
    std::string evaluate(CefRefPtr<CefBrowser> browser, const std::string& script);
    // One evaluation; none when it went unanswered.
    std::optional<std::string> tryEvaluate(CefRefPtr<CefBrowser> browser,
                                           const std::string& script);

    std::filesystem::path folder;
    std::shared_ptr<TestShellController> controller;
    std::vector<std::string> opened;  // addresses handed to the desktop
    std::mutex openedMutex;
    // The web process extensions' folder handed to the UI (none when empty).
    std::string webExtensionsDirectory;
    std::unique_ptr<ui::CefUI> ui;
};

}  // namespace shell_test
