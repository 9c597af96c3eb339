#pragma once
// XAL's sign-in window: the web view the XAL context holds for one sign-in
// page. It stands between the sign-in window's browser and the window's own
// delegate, offers every address the browser reaches to XAL's delegate, and
// ends in one of two ways: the end address (the window gets its own delegate
// back, closes, and XAL learns the address) or the window's destruction
// first (XAL learns the sign-in was cancelled).
//
// It follows the window from its creation task on, before the browser loads,
// and holds what the browser reports until XAL has attached its delegate, so
// neither the first address nor an early close is lost or taken for the end.
//
// Threads: the browser-window delegate operations on the UI thread;
// `delegateAttached` (from `setDelegate`) on XAL's worker. The window does not
// own this object, the XAL context does; while the window reports to it, it
// also keeps itself alive, since the window holds only a plain pointer.

#include <memory>
#include <string>
#include <vector>

#include "launcher/cef_ui/shell/BrowserWindow.h"
#include "launcher/cef_ui/shell/RootWindow.h"
#include "launcher/core/io/xal/XalWebView.h"

namespace client {

class XalBrowserDelegate final : public BrowserWindow::RootWindowDelegate,
                                 public XalWebView,
                                 public std::enable_shared_from_this<XalBrowserDelegate> {
public:
    XalBrowserDelegate() = default;
    ~XalBrowserDelegate() override;
    XalBrowserDelegate(const XalBrowserDelegate&) = delete;
    XalBrowserDelegate& operator=(const XalBrowserDelegate&) = delete;

    // UI thread, before the window's browser loads: the window's browser
    // reports to this object from now on.
    void watch(const RootWindowRef& window);

    // BrowserWindow::RootWindowDelegate
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBrowserWindowDestroyed() override;
    void OnSetAddress(const std::string& url) override;
    void OnSetTitle(const std::string& title) override;
    void OnSetFullscreen(bool fullscreen) override;
    void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward) override;
    void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override;

protected:
    void delegateAttached() override;

private:
    // UI thread from here on.
    void onDelegateAttached();
    void offerAddress(const std::string& url);
    void stopWatching();

    std::weak_ptr<RootWindow> rootWindow_;
    BrowserWindow::RootWindowDelegate* previousDelegate_ = nullptr;
    bool watching_ = false;
    bool attached_ = false;
    // What the browser reported before XAL's delegate was there.
    std::vector<std::string> heldAddresses_;
    bool closedBeforeAttached_ = false;
    std::shared_ptr<XalBrowserDelegate> selfWhileWatching_;
};

// Opens a sign-in window on the start address through the main context's
// window manager and answers the web view that follows it; none when no
// window could be opened (no main context, or the UI thread has stopped).
// Any thread; elsewhere than the UI thread it waits until the UI thread has
// created the window.
std::shared_ptr<XalWebView> createXalWebView(const std::string& startUrl);

}  // namespace client
