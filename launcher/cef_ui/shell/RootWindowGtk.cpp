/*
 * Implements the launcher's top-level window as a GTK window around one BrowserWindow. Init makes
 * the browser window object, then the GTK window and the browser on the UI thread; static handlers
 * pass GTK signals on to the instance. A user's close is held back until the browser has closed,
 * after which the GTK window is destroyed. The two ends may come in either order: each is recorded
 * in a flag, and the handler that finds both set tells the delegate.
 */
#include "launcher/cef_ui/shell/RootWindowGtk.h"

#include <algorithm>

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/PlacementStore.h"

namespace client {
namespace {

bool onUiThread() {
    MainMessageLoop* loop = MainMessageLoop::Get();
    // Without a loop object the answer is false, whatever the calling thread.
    return loop != nullptr && loop->RunsTasksOnCurrentThread();
}

void applyBackground(GtkWidget* window) {
    std::uint32_t argb = MainContext::GetBackgroundColor();
    char css[96];
    // The alpha byte is left out: 0xFF1E1E1E gives rgb(30,30,30).
    std::snprintf(css, sizeof css, "window { background-color: rgb(%u,%u,%u); }",
                  (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the provider, so the local one is given up.
    g_object_unref(provider);
}

const char* windowClassFor(std::int32_t launcherType) {
    switch (launcherType) {
        case 0:
        case 2:
            return "TVLWindow";
        case 1:
            return "TVQLWindow";
        default:
            return "";
    }
}

}  // namespace

std::shared_ptr<RootWindowGtk> RootWindowGtk::Create(std::int32_t launcherType) {
    return std::shared_ptr<RootWindowGtk>(new RootWindowGtk(launcherType), [](RootWindowGtk* w) {
        MainMessageLoop* loop = MainMessageLoop::Get();
        // The destructor destroys GTK objects, so a last release on another thread hands the
        // deletion to the UI thread. A refused post drops its closure without running it, so
        // deleting here frees the window exactly once instead of leaking it.
        if (onUiThread() || loop == nullptr || !loop->PostClosure([w] { delete w; })) {
            delete w;
        }
    });
}

RootWindowGtk::RootWindowGtk(std::int32_t launcherType) : launcherType_(launcherType) {}

RootWindowGtk::~RootWindowGtk() {
    // The browser window goes first, while the GTK window it was created in still exists.
    browserWindow_.reset();
    if (window_ != nullptr) {
        // Handlers are cut off before the destroy call. Otherwise the "destroy" signal would reach
        // OnDestroyed, where shared_from_this throws because no shared owner is left.
        g_signal_handlers_disconnect_matched(window_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             this);
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }
}

void RootWindowGtk::Init(Delegate* delegate, bool, const WindowPlacement& placement,
                         const CefBrowserSettings& settings, const std::string& url) {
    delegate_ = delegate;
    kind_ = placement.kind;
    // A delegate set through ReplaceBrowserDelegate before Init takes the place of this window as
    // the receiver of browser events.
    BrowserWindow::RootWindowDelegate* reportsTo =
        browserDelegateBeforeInit_ != nullptr ? browserDelegateBeforeInit_ : this;
    browserWindow_ = std::make_unique<BrowserWindow>(reportsTo, url);
    initialized_ = true;
    if (onUiThread()) {
        CreateRootWindow(settings, placement);
        return;
    }
    // The captured reference keeps the window alive until the task has run. It needs an object
    // owned by a shared_ptr, as Create makes it.
    auto self = shared_from_this();
    MainMessageLoop::Get()->PostClosure(
        [self, settings, placement] { self->CreateRootWindow(settings, placement); });
}

void RootWindowGtk::CreateRootWindow(const CefBrowserSettings& settings,
                                     const WindowPlacement& placement) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window_, windowClassFor(launcherType_));
    gtk_window_set_title(GTK_WINDOW(window_), windowTitleFor(launcherType_).c_str());
    applyBackground(window_);
    // The minimum size, but never more than the window was fitted to.
    ScreenInfo screens = currentScreens();
    GdkGeometry hints{};
    // At 120 DPI the minimum is 1250 by 750, but a placement 1100 wide lowers the first to 1100.
    // The floor of 1 covers a zero or negative size.
    hints.min_width = std::max(1, std::min(1000 * screens.dpiX / 96, placement.width));
    hints.min_height = std::max(1, std::min(600 * screens.dpiY / 96, placement.height));
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_default_size(GTK_WINDOW(window_), placement.width, placement.height);
    gtk_window_move(GTK_WINDOW(window_), placement.x, placement.y);
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
    g_signal_connect(window_, "size-allocate", G_CALLBACK(onSizeAllocate), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
    // The context is asked for only now, on the UI thread, and a missing delegate gives a null
    // one.
    CefRefPtr<CefRequestContext> context =
        delegate_ != nullptr ? delegate_->GetRequestContext(this) : nullptr;
    browserWindow_->CreateBrowser(window_, placement, settings, context);
    Show(placement.maximized ? 2 : 0);
}

void RootWindowGtk::Show(int mode) {
    if (window_ == nullptr) {
        return;
    }
    GtkWindow* window = GTK_WINDOW(window_);
    if (mode == 1) {
        gtk_window_iconify(window);
    } else if (mode == 2) {
        gtk_window_maximize(window);
    } else {
        gtk_window_deiconify(window);
        gtk_window_unmaximize(window);
    }
    // The state calls above also work on a window not yet shown: GTK remembers them, so a window
    // saved as maximised appears that way.
    gtk_widget_show(window_);
    // Presenting would bring a minimised window back up, so it is left out for that mode.
    if (mode != 1) {
        gtk_window_present(window);
    }
}

void RootWindowGtk::Hide() {
    if (window_ != nullptr) {
        gtk_widget_hide(window_);
    }
}

void RootWindowGtk::SetBounds(int x, int y, int width, int height) {
    if (window_ != nullptr) {
        gtk_window_move(GTK_WINDOW(window_), x, y);
        gtk_window_resize(GTK_WINDOW(window_), width, height);
    }
}

void RootWindowGtk::Close(bool force) {
    if (window_ == nullptr) {
        return;
    }
    if (force) {
        gtk_widget_destroy(window_);
    } else {
        // Acts like the window's close button: GTK sends "delete-event", and OnClose may hold the
        // window open. The forced branch destroys at once and skips that question.
        gtk_window_close(GTK_WINDOW(window_));
    }
}

CefRefPtr<CefBrowser> RootWindowGtk::GetBrowser() {
    return browserWindow_ ? browserWindow_->GetBrowser() : nullptr;
}

void RootWindowGtk::SavePlacement() {
    // The window is found through the browser's view, so nothing is stored once the browser has
    // gone; the call has to come before closing.
    CefRefPtr<CefBrowser> browser = GetBrowser();
    if (!browser) {
        return;
    }
    GtkWidget* view = browser->GetHost()->GetWindowHandle();
    GtkWidget* top = view != nullptr ? gtk_widget_get_toplevel(view) : nullptr;
    // For a view that is not inside a window, GTK returns the topmost widget it finds, so the type
    // is checked before the cast.
    if (top == nullptr || !GTK_IS_WINDOW(top)) {
        return;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(GTK_WINDOW(top), &x, &y);
    gtk_window_get_size(GTK_WINDOW(top), &width, &height);
    bool maximized = gtk_window_is_maximized(GTK_WINDOW(top));
    const ScreenInfo screens = currentScreens();
    // Takes edges rather than a size: x 100 and width 1280 give a right edge of 1380.
    const WindowPlacement stored =
        placementToStore(kind_, x, y, x + width, y + height, maximized, screens);
    if (!worthStoring(stored, screens)) {
        LOG_INFO(startup) << "The window's placement " << width << "x" << height
                          << " is not kept: the screens are not known or it was never shown";
        return;
    }
    StoreWindowPlacement(stored, launcherType_);
}

BrowserWindow::RootWindowDelegate* RootWindowGtk::ReplaceBrowserDelegate(
    BrowserWindow::RootWindowDelegate* delegate) {
    if (browserWindow_) {
        return browserWindow_->ReplaceDelegate(delegate);
    }
    if (initialized_) {
        // The browser is gone: nothing reports any more.
        return nullptr;
    }
    // Before Init: the browser window is made reporting to this delegate, so
    // it sees the browser from its first address on.
    BrowserWindow::RootWindowDelegate* previous =
        browserDelegateBeforeInit_ != nullptr ? browserDelegateBeforeInit_ : this;
    // Null stands for this window itself. The first call returns this, and passing that pointer
    // back in a second call restores the default.
    browserDelegateBeforeInit_ = delegate == this ? nullptr : delegate;
    return previous;
}

void RootWindowGtk::OnBrowserCreated(CefRefPtr<CefBrowser>) {
    if (browserWindow_ && window_ != nullptr) {
        browserWindow_->ShowBrowser();
        // The new browser fills the window's whole area at once, without waiting for the next size
        // event.
        browserWindow_->SetBrowserBounds(0, 0, gtk_widget_get_allocated_width(window_),
                                         gtk_widget_get_allocated_height(window_));
    }
}

void RootWindowGtk::OnBrowserWindowDestroyed() {
    // The delegate may release the last shared reference in its callback; this one keeps the
    // object alive until the method returns.
    auto keep = shared_from_this();
    browserWindow_.reset();
    if (!windowDestroyed_) {
        // Destroying the window runs OnDestroyed before this call returns. browserDestroyed_ is
        // still false at that moment, so OnDestroyed stays silent and the delegate is told once,
        // below. Setting the flag earlier would tell it twice.
        Close(true);
    }
    browserDestroyed_ = true;
    if (windowDestroyed_ && delegate_ != nullptr) {
        delegate_->OnRootWindowDestroyed(this);
    }
}

void RootWindowGtk::OnSetTitle(const std::string& title) {
    if (window_ != nullptr) {
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    }
}

void RootWindowGtk::OnSetFullscreen(bool fullscreen) {
    // Fullscreen is shown as a maximised window, and leaving it goes to the normal state.
    Show(fullscreen ? 2 : 0);
}

bool RootWindowGtk::OnClose() {
    // The first close request asks the browser to close and returns true, which keeps the GTK
    // window. Once the browser is closing, or there is none, false lets GTK destroy the window.
    if (browserWindow_ && !browserWindow_->IsClosing()) {
        if (CefRefPtr<CefBrowser> browser = browserWindow_->GetBrowser()) {
            browser->GetHost()->CloseBrowser(false);
            return true;
        }
    }
    return false;
}

void RootWindowGtk::OnSize(bool minimized) {
    if (!browserWindow_) {
        return;
    }
    // A minimised window hides its browser; the other branch shows it again and fits it to the
    // current size.
    if (minimized) {
        browserWindow_->HideBrowser();
    } else if (window_ != nullptr) {
        browserWindow_->ShowBrowser();
        browserWindow_->SetBrowserBounds(0, 0, gtk_widget_get_allocated_width(window_),
                                         gtk_widget_get_allocated_height(window_));
    }
}

void RootWindowGtk::OnDestroyed() {
    // Guards against the delegate releasing the last reference during its callback.
    auto keep = shared_from_this();
    // Dropped first, since GTK is destroying the widget: later calls then do nothing, and the
    // destructor does not destroy it again.
    window_ = nullptr;
    windowDestroyed_ = true;
    if (browserDestroyed_ && delegate_ != nullptr) {
        delegate_->OnRootWindowDestroyed(this);
    }
}

gboolean RootWindowGtk::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    // TRUE stops GTK's default handling, which would destroy the window.
    return static_cast<RootWindowGtk*>(self)->OnClose() ? TRUE : FALSE;
}

void RootWindowGtk::onDestroy(GtkWidget*, gpointer self) {
    static_cast<RootWindowGtk*>(self)->OnDestroyed();
}

gboolean RootWindowGtk::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    // Only a change of the minimised state matters here; maximising reaches OnSize through the
    // size allocation.
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
        static_cast<RootWindowGtk*>(self)->OnSize(
            (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    }
    return FALSE;
}

void RootWindowGtk::onSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
    auto* window = static_cast<RootWindowGtk*>(self);
    GdkWindow* native =
        window->window_ != nullptr ? gtk_widget_get_window(window->window_) : nullptr;
    // An allocation may arrive while the window is minimised, and passing it on would show the
    // browser that OnSize(true) has hidden. Before the widget is realised there is no native
    // window to ask.
    if (native != nullptr && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) == 0) {
        window->OnSize(false);
    }
}

gboolean RootWindowGtk::onFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<RootWindowGtk*>(self);
    if (window->browserWindow_) {
        // The top-level window gets the focus event, so the focus is handed on to the browser
        // inside it.
        window->browserWindow_->SetBrowserFocus(true);
    }
    // FALSE lets GTK's own focus handling run as well.
    return FALSE;
}

}  // namespace client
