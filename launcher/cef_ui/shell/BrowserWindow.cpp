/*
 * Ties one browser's life to its window. The constructor makes the client handler, CreateBrowser
 * hands it over, and the browser itself arrives later through OnBrowserCreated. Closing runs from
 * OnBrowserClosing to OnBrowserClosed, which lets go of both before telling the window.
 */
#include "launcher/cef_ui/shell/BrowserWindow.h"

#include <gtk/gtk.h>

#include "common/src/utils/logging/Log.h"

namespace client {

BrowserWindow::BrowserWindow(RootWindowDelegate* delegate, const std::string& startupUrl)
    : delegate_(delegate), clientHandler_(std::make_shared<ClientHandler>(this, startupUrl)) {}

BrowserWindow::~BrowserWindow() {
    if (clientHandler_) {
        // The handler is shared and may outlive this object, so its pointer back here is cut
        // first.
        clientHandler_->DetachDelegate();
    }
    clientHandler_.reset();
    browser_.reset();
}

void BrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
    browser_ = browser;
    delegate_->OnBrowserCreated(browser);
}

void BrowserWindow::OnBrowserClosing(CefRefPtr<CefBrowser> browser) {
    LOG_INFO(startup) << "BrowserWindow::OnBrowserClosing";
    // Set before the close is asked for, so IsClosing already answers true for whatever the
    // request triggers.
    closing_ = true;
    browser->GetHost()->CloseBrowser(true);
}

void BrowserWindow::OnBrowserClosed(CefRefPtr<CefBrowser>) {
    LOG_INFO(startup) << "BrowserWindow::OnBrowserClosed";
    // Everything is released before the last call, which destroys this object; no member may be
    // touched after it.
    browser_.reset();
    if (clientHandler_) {
        clientHandler_->DetachDelegate();
        clientHandler_.reset();
    }
    // Deletes this browser window.
    delegate_->OnBrowserWindowDestroyed();
}

void BrowserWindow::CreateBrowser(CefWindowHandle parent, const WindowPlacement& placement,
                                  const CefBrowserSettings& settings,
                                  CefRefPtr<CefRequestContext> requestContext) {
    CefWindowInfo info;
    info.SetAsChild(parent, placement.x, placement.y, placement.width, placement.height);
    CefBrowserHost::CreateBrowser(info, clientHandler_, clientHandler_->startupUrl(), settings,
                                  requestContext);
}

CefWindowHandle BrowserWindow::GetBrowserWindowHandle() const {
    // Null before the browser arrives and after it has closed, which makes showing and hiding do
    // nothing then.
    return browser_ ? browser_->GetHost()->GetWindowHandle() : nullptr;
}

void BrowserWindow::ShowBrowser() {
    if (CefWindowHandle handle = GetBrowserWindowHandle()) {
        if (!gtk_widget_get_visible(handle)) {
            gtk_widget_show(handle);
        }
    }
}

void BrowserWindow::HideBrowser() {
    // A minimised launcher renders nothing.
    if (CefWindowHandle handle = GetBrowserWindowHandle()) {
        gtk_widget_hide(handle);
    }
}

void BrowserWindow::SetBrowserBounds(int, int, int width, int height) {
    // An empty area such as 0 by 600 is ignored; it does not hide a browser already shown.
    if (GetBrowserWindowHandle() != nullptr && width > 0 && height > 0) {
        ShowBrowser();
    }
}

void BrowserWindow::SetBrowserFocus(bool focus) {
    if (browser_) {
        browser_->GetHost()->SetFocus(focus);
    }
}

BrowserWindow::RootWindowDelegate* BrowserWindow::ReplaceDelegate(RootWindowDelegate* delegate) {
    RootWindowDelegate* previous = delegate_;
    delegate_ = delegate;
    return previous;
}

}  // namespace client
