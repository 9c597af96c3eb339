#pragma once
// What the shell and page tests look for and wait on, on the UI thread.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "launcher/cef_ui/layer/TaskRuntime.h"
#include "launcher/cef_ui/shell/CefUI.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

namespace shell_test {

// The main window's browser of a started process UI, or null while there is none.
inline CefRefPtr<CefBrowser> currentMainBrowser(ui::CefUI& ui) {
    client::MainContext* context = ui.mainContext();
    client::RootWindowManager* manager =
        context != nullptr ? context->GetRootWindowManager() : nullptr;
    auto window = manager != nullptr ? manager->GetMainWindow() : nullptr;
    return window ? window->GetBrowser() : nullptr;
}

// Runs the UI thread's main context until the condition holds; fails the test
// after `limit` (a failsafe, not a timing).
inline bool runUiUntil(const std::function<bool()>& condition, const std::string& what,
                       std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    cef_layer::runMainContextUntil([&] {
        if (condition()) {
            return true;
        }
        timedOut = std::chrono::steady_clock::now() > deadline;
        return timedOut;
    });
    EXPECT_FALSE(timedOut) << "never happened: " << what;
    return !timedOut;
}

}  // namespace shell_test
