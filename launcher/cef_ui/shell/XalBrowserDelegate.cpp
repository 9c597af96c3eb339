/*
 * Sits between a sign-in window's browser and the window's own delegate, passing each report on
 * while it looks for the address that ends the sign-in. Addresses that arrive before the XAL side
 * is attached are queued and replayed in order by onDelegateAttached. Reaching the end address or
 * losing the window both go through stopWatching, which gives the window its own delegate back
 * before the outcome is reported. The state has no lock, so delegateAttached moves its work to the
 * UI thread.
 */
#include "launcher/cef_ui/shell/XalBrowserDelegate.h"

#include <utility>

#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "launcher/cef_ui/shell/UiThreadCall.h"

namespace client {

XalBrowserDelegate::~XalBrowserDelegate() = default;

void XalBrowserDelegate::watch(const RootWindowRef& window) {
    rootWindow_ = window;
    previousDelegate_ = window->ReplaceBrowserDelegate(this);
    // Without an earlier delegate there is nothing to forward to, so the object neither counts as
    // watching nor holds a reference to itself.
    watching_ = previousDelegate_ != nullptr;
    if (watching_) {
        selfWhileWatching_ = shared_from_this();
    }
}

void XalBrowserDelegate::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
    previousDelegate_->OnBrowserCreated(browser);
}

void XalBrowserDelegate::OnSetTitle(const std::string& title) {
    previousDelegate_->OnSetTitle(title);
}

void XalBrowserDelegate::OnSetFullscreen(bool fullscreen) {
    previousDelegate_->OnSetFullscreen(fullscreen);
}

void XalBrowserDelegate::OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward) {
    previousDelegate_->OnSetLoadingState(isLoading, canGoBack, canGoForward);
}

void XalBrowserDelegate::OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) {
    previousDelegate_->OnSetDraggableRegions(regions);
}

void XalBrowserDelegate::OnSetAddress(const std::string& url) {
    // The address is held back from the window's own delegate too; offerAddress passes it on
    // during the replay.
    if (!attached_) {
        heldAddresses_.push_back(url);
        return;
    }
    offerAddress(url);
}

void XalBrowserDelegate::OnBrowserWindowDestroyed() {
    // The window may hold the last reference to this object.
    std::shared_ptr<XalBrowserDelegate> keep = std::move(selfWhileWatching_);
    BrowserWindow::RootWindowDelegate* previous = previousDelegate_;
    // Done before forwarding, so the window no longer points at this object while its own delegate
    // handles the destruction.
    stopWatching();
    previous->OnBrowserWindowDestroyed();
    if (attached_) {
        canceled();
    } else {
        closedBeforeAttached_ = true;
    }
}

void XalBrowserDelegate::delegateAttached() {
    MainMessageLoop* loop = MainMessageLoop::Get();
    if (loop != nullptr && loop->RunsTasksOnCurrentThread()) {
        onDelegateAttached();
        return;
    }
    if (loop != nullptr) {
        // The closure owns a reference, so the object lives until the task has run even if its
        // other owners let go meanwhile.
        loop->PostClosure([self = shared_from_this()] { self->onDelegateAttached(); });
    }
}

void XalBrowserDelegate::onDelegateAttached() {
    if (attached_) {
        return;
    }
    // Set before the replay, so an address reported from now on goes straight to offerAddress
    // instead of into the queue.
    attached_ = true;
    std::vector<std::string> held = std::move(heldAddresses_);
    heldAddresses_.clear();
    for (const std::string& url : held) {
        if (watching_) {
            offerAddress(url);
        } else if (navigated(url)) {
            // The end was reached before the window closed.
            completed();
            break;
        }
    }
    if (closedBeforeAttached_) {
        canceled();
    }
}

void XalBrowserDelegate::offerAddress(const std::string& url) {
    if (!watching_) {
        return;
    }
    BrowserWindow::RootWindowDelegate* previous = previousDelegate_;
    if (!navigated(url)) {
        previous->OnSetAddress(url);
        return;
    }
    // Taking over the self reference keeps this object alive to the end of the function, although
    // stopWatching removes it from the window.
    std::shared_ptr<XalBrowserDelegate> keep = std::move(selfWhileWatching_);
    RootWindowRef window = rootWindow_.lock();
    stopWatching();
    previous->OnSetAddress(url);
    if (window) {
        // Closed as if by the user, once the browser's report is over.
        MainMessageLoop* loop = MainMessageLoop::Get();
        // Without a loop, or when it refuses the task, the window is closed at once rather than
        // left open.
        if (loop == nullptr || !loop->PostClosure([window] { window->Close(false); })) {
            window->Close(false);
        }
    }
    completed();
}

void XalBrowserDelegate::stopWatching() {
    if (!watching_) {
        return;
    }
    watching_ = false;
    // The window may already be gone, and then there is no delegate to put back.
    if (RootWindowRef window = rootWindow_.lock()) {
        window->ReplaceBrowserDelegate(previousDelegate_);
    }
}

std::shared_ptr<XalWebView> createXalWebView(const std::string& startUrl) {
    auto view = std::make_shared<XalBrowserDelegate>();
    RootWindowRef window = callOnUiThread<RootWindowRef>([view, startUrl]() -> RootWindowRef {
        MainContext* context = MainContext::Get();
        RootWindowManager* manager = context != nullptr ? context->GetRootWindowManager() : nullptr;
        if (manager == nullptr) {
            return nullptr;
        }
        // The callback hands the opened window to watch(), and its own copy of the pointer keeps
        // the view alive until then.
        return manager->CreateXalLoginWindow(
            startUrl, [view](const RootWindowRef& opened) { view->watch(opened); });
    });
    if (!window) {
        return nullptr;
    }
    return view;
}

}  // namespace client
