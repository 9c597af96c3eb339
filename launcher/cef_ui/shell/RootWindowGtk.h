#pragma once
// The launcher's top-level window on Linux: a GTK window around one browser,
// opened at the placement of its kind, kept by the desktop's own decorations
// (pages declare no draggable regions here), saving its placement when its
// browser closes. UI thread, except the reference counts (RootWindow.h).

#include <gtk/gtk.h>

#include <memory>

#include "launcher/cef_ui/shell/RootWindow.h"

namespace client {

class RootWindowGtk final : public RootWindow,
                            public BrowserWindow::RootWindowDelegate,
                            public std::enable_shared_from_this<RootWindowGtk> {
public:
    // A new window whose last reference deletes it on the UI thread.
    static std::shared_ptr<RootWindowGtk> Create(std::int32_t launcherType);
    ~RootWindowGtk() override;

    // RootWindow
    void Init(Delegate* delegate, bool withControls, const WindowPlacement& placement,
              const CefBrowserSettings& settings, const std::string& url) override;
    void Show(int mode) override;
    void Hide() override;
    void SetBounds(int x, int y, int width, int height) override;
    void Close(bool force) override;
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefWindowHandle GetWindowHandle() override { return window_; }
    void SavePlacement() override;
    BrowserWindow::RootWindowDelegate* ReplaceBrowserDelegate(
        BrowserWindow::RootWindowDelegate* delegate) override;

    // BrowserWindow::RootWindowDelegate
    void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBrowserWindowDestroyed() override;
    void OnSetAddress(const std::string&) override {}
    void OnSetTitle(const std::string& title) override;
    void OnSetFullscreen(bool fullscreen) override;
    void OnSetLoadingState(bool, bool, bool) override {}
    // No counterpart: the desktop's decorations move the window.
    void OnSetDraggableRegions(const std::vector<CefDraggableRegion>&) override {}

    WindowKind kind() const { return kind_; }

private:
    explicit RootWindowGtk(std::int32_t launcherType);
    void CreateRootWindow(const CefBrowserSettings& settings, const WindowPlacement& placement);
    // Answers true when the close waits for the browser.
    bool OnClose();
    void OnSize(bool minimized);
    void OnDestroyed();

    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static void onDestroy(GtkWidget*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static void onSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);

    std::int32_t launcherType_;
    Delegate* delegate_ = nullptr;
    // The browser window's delegate when one was set before Init.
    BrowserWindow::RootWindowDelegate* browserDelegateBeforeInit_ = nullptr;
    std::unique_ptr<BrowserWindow> browserWindow_;
    bool initialized_ = false;
    WindowKind kind_ = WindowKind::Main;
    GtkWidget* window_ = nullptr;
    bool windowDestroyed_ = false;
    bool browserDestroyed_ = false;
};

}  // namespace client
