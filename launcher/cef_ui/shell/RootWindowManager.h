#pragma once
// Owns every top-level window of the browser process: opens the main, log
// and sign-in windows on their pages, tracks them, closes them, supplies the
// request context all browsers share, and runs the all-windows-gone callback
// after the last window is destroyed.
//
// Threads: the operations switch to the UI thread themselves (posting and
// returning at once), except CreateXalLoginWindow (another thread; it waits
// for the window), DeleteAllCookies (UI thread only) and
// OnRootWindowDestroyed. Fields are
// touched on the UI thread only. Owned by the main context.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefRequestContext.h"
#include "launcher/cef_ui/shell/RootWindow.h"
#include "launcher/cef_ui/shell/ShellController.h"

namespace client {

class LogWindow;

class RootWindowManager final : public RootWindow::Delegate {
public:
    explicit RootWindowManager(std::int32_t launcherType);
    ~RootWindowManager() override;

    void CreateMainWindow();
    void CreateLogWindow(std::uint32_t instanceId);
    void CloseMainWindow();
    void CloseAllWindows(bool force);
    // Runs on the UI thread with a window that has not begun to load its
    // page yet, e.g. to let another delegate follow its browser from the
    // first address on.
    using BeforeLoad = std::function<void(const RootWindowRef& window)>;

    // Opens a sign-in window and answers it. Called elsewhere than the UI
    // thread it waits for the UI thread; on the UI thread it opens the window
    // at once. Empty when the UI thread no longer runs tasks.
    RootWindowRef CreateXalLoginWindow(const std::string& address, BeforeLoad beforeLoad = {});
    // A page asked for its game instance's log: when its browser is in a log
    // window, that window's feed goes to the browser from now on (replacing
    // an earlier one) and is handed to the Java game's session.
    void RegisterGameInstanceLogListener(CefRefPtr<CefBrowser> browser, int listenerId);

    RootWindowRef FindWindowForBrowser(int browserIdentifier) const;
    RootWindowRef GetMainWindow() const { return mainWindow_; }
    // The log windows open now, in no particular order.
    std::vector<RootWindowRef> GetLogWindows() const;
    bool HasNoWindows() const { return allWindows_.empty(); }
    void SetAllWindowsGoneCallback(std::function<void()> callback);
    // Starts deleting every cookie; `done` (optional) runs on the UI thread
    // once they are gone. False when the deletion could not start.
    bool DeleteAllCookies(std::function<void()> done = {});

    // RootWindow::Delegate
    CefRefPtr<CefRequestContext> GetRequestContext(RootWindow* window) override;
    void OnExit(RootWindow* window) override;
    void OnRootWindowDestroyed(RootWindow* window) override;

    // The main window's page for a launcher type; empty for an unknown type.
    static std::string mainWindowAddress(std::int32_t launcherType);

private:
    struct ByAddress {
        bool operator()(const RootWindowRef& a, const RootWindowRef& b) const {
            return a.get() < b.get();
        }
    };

    RootWindowRef OpenRootWindow(const WindowPlacement& placement, const std::string& address,
                                 const BeforeLoad& beforeLoad = {});
    void TrackWindow(RootWindowRef window);
    // The main context's Java game session, when there is one.
    static GameSession* gameSession();
    bool feedsJavaGames() const { return launcherType_ == 0 || launcherType_ == 2; }
    // Runs `work` on the UI thread; elsewhere posts it, logging when asked.
    bool onUiThreadOrPost(std::function<void()> work, bool log);

    std::int32_t launcherType_;
    RootWindowRef mainWindow_;
    std::map<RootWindow*, std::shared_ptr<LogWindow>> logWindows_;
    std::set<RootWindowRef, ByAddress> allWindows_;
    CefRefPtr<CefRequestContext> sharedRequestContext_;
    std::function<void()> allWindowsGone_;
    // Tasks posted by this manager check it is still alive.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace client
