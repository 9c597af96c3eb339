#pragma once
// The main window's browser of a started process UI, or null while there is
// none. On the UI thread.

#include "launcher/cef_ui/shell/CefUI.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

namespace shell_test {

inline CefRefPtr<CefBrowser> currentMainBrowser(ui::CefUI& ui) {
    client::MainContext* context = ui.mainContext();
    client::RootWindowManager* manager =
        context != nullptr ? context->GetRootWindowManager() : nullptr;
    auto window = manager != nullptr ? manager->GetMainWindow() : nullptr;
    return window ? window->GetBrowser() : nullptr;
}

}  // namespace shell_test
