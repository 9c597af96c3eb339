#pragma once
// A launcher as a person meets it, inside the test process: the local
// services as a child process, a real launcher controller pointed at them,
// and the browser shell showing the launcher type's page on a private
// display. The test drives the page with scripts that click and type as a
// person would and reads the results back from the page.
//
// Threads: the test's main thread is the browser's UI thread; every wait
// runs its main context. The fixture owns the services, the controller and
// the shell, and releases them in the reverse order.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/shell/CefUI.h"
#include "launcher/core/controller/LauncherController.h"
#include "tests/fixtures/local_services_process/LocalServicesProcess.h"

namespace page_test {

class PageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the controller of the type and the shell, and opens the main window.
    CefRefPtr<CefBrowser> startLauncher(std::int32_t launcherType);

    // Runs the UI thread until the condition holds; fails the test after a
    // generous failsafe (not a timing).
    bool waitFor(const std::function<bool()>& condition, const std::string& what);
    // The expression's value as text; "<error: ...>" when it threw.
    std::string evaluate(const std::string& script);
    // Evaluates until the expression answers `expected`.
    bool waitForValue(const std::string& script, const std::string& expected);

    // What a person does: click the element, type into a field.
    void click(const std::string& selector);
    void type(const std::string& selector, const std::string& text);
    // Picks the option whose text starts with `label` in a drop-down list.
    void choose(const std::string& selector, const std::string& label);
    std::string text(const std::string& selector);
    bool visible(const std::string& selector);

    // Either the page talks to the launcher, or it says that it cannot.
    void expectConnectionNotice();

    // Types the local legacy account into the Java game's sign-in form and
    // sends it; true once the page says it is signed in.
    bool signInToTheJavaGame();

    // The browser of the log window that opened, once its page is up.
    CefRefPtr<CefBrowser> waitForLogWindow();

    // The Java test game keeps running until this is called.
    void letTheGameEnd();
    // The second game's data file stops halfway until this is called.
    void letTheDownloadGoOn();

    // Writes the page's picture to the artefacts folder as NAME.png.
    void snapshot(const std::string& name);

    std::filesystem::path folder;
    std::unique_ptr<vantor::test::LocalServicesProcess> services;
    std::shared_ptr<controller::LauncherController> launcher;
    std::unique_ptr<ui::CefUI> ui;
    CefRefPtr<CefBrowser> browser;
};

// A JavaScript string literal of the text.
std::string quoted(const std::string& text);

}  // namespace page_test
