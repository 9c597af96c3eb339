#pragma once
// The part of a top-level window that owns one browser: it creates the
// browser as the window's child, keeps it and its client handler, shows,
// hides and focuses it, and passes the handler's notifications on to the
// window. UI thread only; owned by its top-level window.

#include <memory>
#include <string>

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/layer/CefRequestContext.h"
#include "launcher/cef_ui/shell/ClientHandler.h"
#include "launcher/cef_ui/shell/WindowPlacement.h"

namespace client {

class BrowserWindow : public ClientHandler::BowserWindowDelegate {
public:
    class RootWindowDelegate {
    public:
        virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
        virtual void OnBrowserWindowDestroyed() = 0;
        virtual void OnSetAddress(const std::string& url) = 0;
        virtual void OnSetTitle(const std::string& title) = 0;
        virtual void OnSetFullscreen(bool fullscreen) = 0;
        virtual void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward) = 0;
        virtual void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) = 0;
        virtual ~RootWindowDelegate() = default;
    };

    BrowserWindow(RootWindowDelegate* delegate, const std::string& startupUrl);
    ~BrowserWindow() override;

    // ClientHandler::BowserWindowDelegate
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
    void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;
    void OnSetAddress(const std::string& url) override { delegate_->OnSetAddress(url); }
    void OnSetTitle(const std::string& title) override { delegate_->OnSetTitle(title); }
    void OnSetFullscreen(bool fullscreen) override { delegate_->OnSetFullscreen(fullscreen); }
    void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward) override {
        delegate_->OnSetLoadingState(isLoading, canGoBack, canGoForward);
    }
    void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override {
        delegate_->OnSetDraggableRegions(regions);
    }

    // Creates the browser inside the parent container.
    void CreateBrowser(CefWindowHandle parent, const WindowPlacement& placement,
                       const CefBrowserSettings& settings,
                       CefRefPtr<CefRequestContext> requestContext);
    void ShowBrowser();
    void HideBrowser();
    // The container lays the browser out over the window's whole client
    // area; the bounds only say whether there is room to show it.
    void SetBrowserBounds(int x, int y, int width, int height);
    void SetBrowserFocus(bool focus);
    CefWindowHandle GetBrowserWindowHandle() const;

    CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
    bool IsClosing() const { return closing_; }
    RootWindowDelegate* ReplaceDelegate(RootWindowDelegate* delegate);

private:
    RootWindowDelegate* delegate_;
    CefRefPtr<CefBrowser> browser_;
    std::shared_ptr<ClientHandler> clientHandler_;
    bool closing_ = false;
};

}  // namespace client
