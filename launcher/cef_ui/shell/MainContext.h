#pragma once
// The browser process's context: starts the browser layer, lets the launcher
// page reach the maker's sites across origins, serves the "vantor" scheme,
// owns the window manager, the Java game's session and a packaged-pages
// provider for extracting files, hands the controller its callbacks, and
// decides after the last window whether the process quits.
//
// One instance at a time (Get). Initialize, Shutdown and the destructor run
// on the UI thread; CheckShutdown and OpenExternal on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefResourceManager.h"
#include "launcher/cef_ui/shell/PackagedUiProvider.h"
#include "launcher/cef_ui/shell/ShellController.h"

namespace client {

class RootWindowManager;

// Opens a web address in the desktop's default browser.
using ExternalOpener = std::function<void(const std::string& url)>;

// The cross-origin allow-list's three web domains (deployment settings).
struct AllowedWebDomains {
    std::string maker;
    std::string family;
    std::string studio;
};
AllowedWebDomains defaultAllowedWebDomains();

class MainContext {
public:
    MainContext(std::shared_ptr<ShellController> controller,
                vantor::filesystem::base_filesystem& fs, ExternalOpener opener = {});
    virtual ~MainContext();
    MainContext(const MainContext&) = delete;
    MainContext& operator=(const MainContext&) = delete;

    static MainContext* Get();

    // False only when the browser layer could not start.
    bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                    CefRefPtr<CefApp> application, void* sandboxInfo);
    void Shutdown();
    void CheckShutdown();
    void SetupResourceManager(CefRefPtr<CefResourceManager> manager);

    RootWindowManager* GetRootWindowManager() { return rootWindowManager_.get(); }
    GameSession* GetGameController() { return gameSession_.get(); }
    UIProvider* GetUiProvider() { return uiProvider_.get(); }
    ShellController& controller() { return *controller_; }
    // Null until initialised, or when the controller offers none.
    BrowserBridge* GetBrowserBridge() { return bridge_.get(); }

    // Only http and https addresses (any letter case) are opened.
    bool OpenExternal(const std::string& url);

    // Opaque dark grey: the windows' background.
    static std::uint32_t GetBackgroundColor() { return 0xFF1E1E1Eu; }

    void setAllowedWebDomains(AllowedWebDomains domains) { domains_ = std::move(domains); }

private:
    vantor::filesystem::base_filesystem& fs_;
    std::shared_ptr<ShellController> controller_;
    std::unique_ptr<GameSession> gameSession_;
    bool initialized_ = false;
    bool shutDown_ = false;
    std::unique_ptr<RootWindowManager> rootWindowManager_;
    std::unique_ptr<PackagedUiProvider> uiProvider_;
    std::shared_ptr<BrowserBridge> bridge_;
    ExternalOpener opener_;
    AllowedWebDomains domains_ = defaultAllowedWebDomains();
};

// Spawns the desktop's opener (xdg-open) for the address, not waiting for it.
void openWithDesktop(const std::string& url);

}  // namespace client
