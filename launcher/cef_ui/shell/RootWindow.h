#pragma once
// A top-level window of the launcher, hosting one browser. Windows are held
// by shared references that any thread may copy and release; the window is
// deleted on the UI thread (the last release elsewhere posts the deletion).
// Every other operation runs on the UI thread.

#include <memory>
#include <string>

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/layer/CefRequestContext.h"
#include "launcher/cef_ui/shell/BrowserWindow.h"
#include "launcher/cef_ui/shell/WindowPlacement.h"

namespace client {

class RootWindow {
public:
    // Told of the window's life; the root window manager implements it.
    class Delegate {
    public:
        virtual CefRefPtr<CefRequestContext> GetRequestContext(RootWindow* window) = 0;
        virtual std::shared_ptr<void> GetSharedObject() { return nullptr; }
        virtual void OnExit(RootWindow* window) = 0;
        // Both the native window and the browser are gone; told once.
        virtual void OnRootWindowDestroyed(RootWindow* window) = 0;
        virtual ~Delegate() = default;
    };

    virtual void Init(Delegate* delegate, bool withControls, const WindowPlacement& placement,
                      const CefBrowserSettings& settings, const std::string& url) = 0;
    // 0 normal, 1 minimised, 2 maximised (any other value: normal).
    virtual void Show(int mode) = 0;
    virtual void Hide() = 0;
    virtual void SetBounds(int x, int y, int width, int height) = 0;
    // Not forced: the browser closes first, then the window.
    virtual void Close(bool force) = 0;
    virtual void SetScale(double) {}
    virtual double GetScale() { return 0.0; }
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual void SavePlacement() = 0;
    virtual BrowserWindow::RootWindowDelegate* ReplaceBrowserDelegate(
        BrowserWindow::RootWindowDelegate* delegate) = 0;
    virtual ~RootWindow() = default;
};

using RootWindowRef = std::shared_ptr<RootWindow>;

}  // namespace client
