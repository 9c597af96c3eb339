/*
 * Returns a callable that looks up the main context and its window manager afresh at each
 * registration, so it can be built before either exists and keeps no pointer to them.
 */
#include "launcher/cef_ui/bridge/LogWindowRegistrar.h"

#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

namespace bridge {

BrowserMessageHandler::LogListenerRegistrar logWindowRegistrar() {
    return [](CefRefPtr<CefBrowser> browser, int id) {
        client::MainContext* context = client::MainContext::Get();
        client::RootWindowManager* manager =
            context != nullptr ? context->GetRootWindowManager() : nullptr;
        if (manager != nullptr) {
            manager->RegisterGameInstanceLogListener(std::move(browser), id);
        }
    };
}

}  // namespace bridge
