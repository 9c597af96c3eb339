#include "launcher/cef_ui/shell/LauncherApp.h"

#include <iostream>

#include "common/src/net/InitNetworking.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/core/model/RegisterModelTypes.h"

namespace client {

LauncherApp::LauncherApp(vantor::filesystem::base_filesystem& fs) : fs_(fs) {
    if (!vantor::net::initNetworking()) {
        std::cerr << "Failed to initialize networking..." << std::endl;
    }
    model::registerModelTypes();
}

void LauncherApp::OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) {
    // Display-isolated: only launcher pages may show launcher pages, so no
    // outside page can frame or redirect into one. Not registered as local:
    // that would make the pages' own fetches of packaged files fail.
    registrar->AddCustomScheme("vantor", true, false, true, true, true, true);
}

LauncherAppBrowser::LauncherAppBrowser(const ShellController& controller,
                                       vantor::filesystem::base_filesystem& fs)
    : LauncherApp(fs),
      workDirectory_(controller.workDirectory()),
      lockDirectory_(controller.lockDirectory()) {}

void LauncherAppBrowser::OnContextInitialized() {
    LOG_INFO(startup) << "Work dir is " << workDirectory_;
    if (lockDirectory_) {
        LOG_INFO(startup) << "Lock dir is " << *lockDirectory_;
    }
}

void LauncherAppBrowser::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
    commandLine->AppendSwitch("launcherui");
}

void LauncherAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) {
    MainContext* context = MainContext::Get();
    if (BrowserBridge* bridge = context != nullptr ? context->GetBrowserBridge() : nullptr) {
        bridge->addRendererExtraInfo(*extraInfo);
    }
}

}  // namespace client
