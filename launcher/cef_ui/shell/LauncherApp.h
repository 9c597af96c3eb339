#pragma once
// The application objects of the browser layer, one per process type.
// LauncherApp registers the "vantor" scheme; LauncherAppBrowser hooks the
// browser process (web processes get "--launcherui" on their command line);
// LauncherAppOther adds nothing. The renderer side of the launcher lives in
// the web process extension, so renderer and zygote processes, which the
// layer never starts, get a LauncherAppOther here.
//
// Threads: built on the thread that calls RunLauncher; the layer calls the
// hooks on its UI thread. Owned by shared references (the layer keeps one
// while it runs).

#include <memory>
#include <optional>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/shell/ShellController.h"

namespace client {

class LauncherApp : public CefApp {
public:
    explicit LauncherApp(vantor::filesystem::base_filesystem& fs);
    void OnRegisterCustomSchemes(CefSchemeRegistrar* registrar) override;

protected:
    vantor::filesystem::base_filesystem& fs_;
};

class LauncherAppOther final : public LauncherApp {
public:
    using LauncherApp::LauncherApp;
};

class LauncherAppBrowser final : public LauncherApp,
                                 public CefBrowserProcessHandler,
                                 public std::enable_shared_from_this<LauncherAppBrowser> {
public:
    // Keeps copies of the folders; no share of the controller.
    LauncherAppBrowser(const ShellController& controller, vantor::filesystem::base_filesystem& fs);

    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override {
        return shared_from_this();
    }
    void OnContextInitialized() override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;
    void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) override;

private:
    vantor::filesystem::path workDirectory_;
    std::optional<vantor::filesystem::path> lockDirectory_;
};

}  // namespace client
