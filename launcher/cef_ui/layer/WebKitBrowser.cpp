/*
 * Implements a browser and its one frame on top of a WebKitGTK web view. Create builds the view,
 * attaches it, starts the load and posts OnAfterCreated; once attached, the browser is owned by
 * the layer's browsers map and found there by its view. CloseBrowser and a destroyed window both
 * end in finishClose, which clears view_, so later calls on the browser or frame do nothing or
 * return empty values. The view belongs to the UI thread; CreateBrowser and SendProcessMessage
 * post themselves there when called elsewhere.
 */
#include "launcher/cef_ui/layer/WebKitBrowser.h"

#include <gtk/gtk.h>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/ConsoleBridge.h"
#include "launcher/cef_ui/layer/LayerState.h"
#include "launcher/cef_ui/layer/UiThreadGuard.h"
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace cef_layer {

bool WebKitFrame::IsValid() {
    return view() != nullptr;
}

// The frame refers to its browser weakly, since the browser owns the frame. The view is null once
// the browser is gone or closed, so callers must test it.
WebKitWebView* WebKitFrame::view() const {
    auto browser = browser_.lock();
    return browser ? browser->view() : nullptr;
}

std::string WebKitFrame::GetURL() {
    requireUiThread("CefFrame::GetURL");
    WebKitWebView* v = view();
    // The address is null until something is loaded, and a std::string must not be made from null.
    const gchar* uri = v != nullptr ? webkit_web_view_get_uri(v) : nullptr;
    return uri != nullptr ? uri : "";
}

void WebKitFrame::LoadURL(const std::string& url) {
    requireUiThread("CefFrame::LoadURL");
    if (WebKitWebView* v = view()) {
        webkit_web_view_load_uri(v, url.c_str());
    }
}

void WebKitFrame::LoadString(const std::string& html, const std::string& url) {
    requireUiThread("CefFrame::LoadString");
    if (WebKitWebView* v = view()) {
        webkit_web_view_load_alternate_html(v, html.c_str(), url.c_str(), nullptr);
    }
}

void WebKitFrame::ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int) {
    requireUiThread("CefFrame::ExecuteJavaScript");
    if (WebKitWebView* v = view()) {
        // The length is passed, so the code need not end in a zero byte. No callback is given, so
        // the script's result and errors are not reported to the caller.
        webkit_web_view_evaluate_javascript(
            v, code.c_str(), static_cast<gssize>(code.size()), nullptr,
            scriptUrl.empty() ? nullptr : scriptUrl.c_str(), nullptr, nullptr, nullptr);
    }
}

CefRefPtr<CefBrowser> WebKitFrame::GetBrowser() {
    return browser_.lock();
}

WebKitBrowser::WebKitBrowser(int identifier, CefRefPtr<CefClient> client,
                             CefRefPtr<CefRequestContext> requestContext)
    : identifier_(identifier),
      client_(std::move(client)),
      requestContext_(std::move(requestContext)) {}

WebKitBrowser::~WebKitBrowser() {
    if (view_ != nullptr) {
        // Released without a close (the layer is shutting down). The signal
        // disconnection is GObject's and safe anywhere; the view itself goes
        // on the UI thread, whichever thread let the browser go.
        g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             this);
        g_signal_handlers_disconnect_matched(webkit_web_view_get_user_content_manager(view_),
                                             G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        unrefOnUiThread(view_);
    }
}

CefRefPtr<WebKitBrowser> WebKitBrowser::Create(const CefWindowInfo& windowInfo,
                                               CefRefPtr<CefClient> client, const std::string& url,
                                               CefRefPtr<CefRequestContext> requestContext) {
    requireUiThread("CefBrowserHost::CreateBrowserSync");
    LayerState* layer = state();
    // requireUiThread checks nothing in release builds, so the wrong thread is refused here as
    // well.
    if (layer == nullptr || !CefCurrentlyOn(TID_UI)) {
        return nullptr;
    }
    if (!requestContext) {
        requestContext = CefRequestContext::GetGlobalContext();
    }
    int identifier = layer->nextBrowserId++;
    auto browser = std::make_shared<WebKitBrowser>(identifier, std::move(client), requestContext);
    // Made here and not in the constructor, because the frame needs a shared pointer to the
    // browser, which exists only once make_shared has returned.
    browser->frame_ = std::make_shared<WebKitFrame>(browser, identifier);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    installConsoleBridge(content);
    // The web context and the content manager can be set only while the view is constructed, so
    // both go in here.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", layer->context,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    // A new widget's reference is floating; sinking it makes it the browser's own, given back in
    // finishClose or the destructor.
    g_object_ref_sink(view);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Pop-ups reach the client (which refuses them) also without a gesture.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    if (!layer->inspectorAddress.empty()) {
        webkit_settings_set_enable_developer_extras(settings, TRUE);
    }
    auto patterns = crossOriginPatterns(layer->crossOrigin);
    if (!patterns.empty()) {
        // WebKit takes a null-terminated array. Its pointers borrow from patterns, which must
        // outlive the call.
        std::vector<const gchar*> list;
        for (const auto& p : patterns) {
            list.push_back(p.c_str());
        }
        list.push_back(nullptr);
        webkit_web_view_set_cors_allowlist(view, list.data());
    }
    // Attached before the load, so that the signal handlers and FromView already work for the
    // first events.
    browser->attach(view, windowInfo);
    if (!url.empty()) {
        webkit_web_view_load_uri(view, url.c_str());
    }
    // Posted, so the client hears of the browser after this function has returned it. The weak
    // pointer and the closed_ test skip a browser that went in the meantime.
    std::weak_ptr<WebKitBrowser> weak = browser;
    CefPostTask(TID_UI, [weak] {
        auto created = weak.lock();
        if (!created || created->closed_ || !created->client_) {
            return;
        }
        if (auto life = created->client_->GetLifeSpanHandler()) {
            life->OnAfterCreated(created);
        }
    });
    return browser;
}

void WebKitBrowser::attach(WebKitWebView* view, const CefWindowInfo& windowInfo) {
    view_ = view;
    // This shared reference keeps the browser alive without the caller holding one, until
    // finishClose erases it.
    state()->browsers[view] = shared_from_this();
    connectSignals();
    GtkWidget* widget = GTK_WIDGET(view);
    if (windowInfo.parent_window != nullptr && GTK_IS_CONTAINER(windowInfo.parent_window)) {
        gtk_container_add(GTK_CONTAINER(windowInfo.parent_window), widget);
    }
    gtk_widget_show(widget);
}

CefRefPtr<WebKitBrowser> WebKitBrowser::FromView(WebKitWebView* view) {
    LayerState* layer = state();
    if (layer == nullptr || view == nullptr) {
        return nullptr;
    }
    auto found = layer->browsers.find(view);
    return found != layer->browsers.end() ? found->second : nullptr;
}

bool WebKitBrowser::IsLoading() {
    requireUiThread("CefBrowser::IsLoading");
    return view_ != nullptr && webkit_web_view_is_loading(view_);
}
bool WebKitBrowser::CanGoBack() {
    requireUiThread("CefBrowser::CanGoBack");
    return view_ != nullptr && webkit_web_view_can_go_back(view_);
}
bool WebKitBrowser::CanGoForward() {
    requireUiThread("CefBrowser::CanGoForward");
    return view_ != nullptr && webkit_web_view_can_go_forward(view_);
}
void WebKitBrowser::GoBack() {
    requireUiThread("CefBrowser::GoBack");
    if (view_ != nullptr) {
        webkit_web_view_go_back(view_);
    }
}
void WebKitBrowser::GoForward() {
    requireUiThread("CefBrowser::GoForward");
    if (view_ != nullptr) {
        webkit_web_view_go_forward(view_);
    }
}
void WebKitBrowser::Reload() {
    requireUiThread("CefBrowser::Reload");
    if (view_ != nullptr) {
        webkit_web_view_reload(view_);
    }
}
void WebKitBrowser::StopLoad() {
    requireUiThread("CefBrowser::StopLoad");
    if (view_ != nullptr) {
        webkit_web_view_stop_loading(view_);
    }
}

bool WebKitBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
    if (target != PID_RENDERER || !message) {
        return false;
    }
    if (!CefCurrentlyOn(TID_UI)) {
        auto self = shared_from_this();
        // The caller may go on changing its message, so a copy crosses the threads. True then
        // means only that the task was queued; the view may be gone when it runs.
        auto copy = message->Copy();
        return CefPostTask(TID_UI, [self, copy] { self->SendProcessMessage(PID_RENDERER, copy); });
    }
    if (view_ == nullptr) {
        return false;
    }
    GVariant* parameters = encodeArguments(*message->GetArgumentList());
    WebKitUserMessage* userMessage =
        webkit_user_message_new(message->GetName().c_str(), parameters);
    webkit_web_view_send_message_to_page(view_, userMessage, nullptr, nullptr, nullptr);
    return true;
}

void WebKitBrowser::CloseBrowser(bool forceClose) {
    requireUiThread("CefBrowserHost::CloseBrowser");
    if (closed_ || view_ == nullptr) {
        return;
    }
    // Keeps the browser alive through the client's calls and the close, which erases the layer's
    // reference.
    auto self = shared_from_this();
    if (!forceClose) {
        auto life = client_ ? client_->GetLifeSpanHandler() : nullptr;
        // True means the client takes over the closing, so the browser stays as it is.
        if (life && life->DoClose(self)) {
            return;
        }
        // DoClose may itself have closed the browser.
        if (view_ == nullptr || closed_) {
            return;
        }
        // The standard close: the top-level window is asked to close and
        // its going takes the view with it.
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
        // For a view in no window gtk_widget_get_toplevel answers the topmost parent or the view
        // itself, which is no window to close; the view is then removed directly.
        if (top != nullptr && GTK_IS_WINDOW(top) && top != GTK_WIDGET(view_)) {
            gtk_window_close(GTK_WINDOW(top));
            return;
        }
        forceClose = true;
    }
    if (closing_) {
        // Called while the view is being destroyed with its window.
        finishClose();
        return;
    }
    // Set before the removal: a forced CloseBrowser made during it goes straight to finishClose,
    // and onViewDestroyed does not ask DoClose again.
    closing_ = true;
    GtkWidget* widget = GTK_WIDGET(view_);
    if (gtk_widget_get_parent(widget) != nullptr) {
        // The container gives up its reference; the browser's own keeps the view valid for
        // finishClose.
        gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget);
    }
    finishClose();
}

void WebKitBrowser::onViewDestroyed() {
    if (closed_) {
        return;
    }
    // The window went first (a forced close of the top-level window): the
    // client still hears the close.
    if (!closing_) {
        closing_ = true;
        if (auto life = client_ ? client_->GetLifeSpanHandler() : nullptr) {
            // The answer is ignored, as the view is already going and cannot be kept.
            life->DoClose(shared_from_this());
        }
    }
    finishClose();
}

void WebKitBrowser::finishClose() {
    if (closed_) {
        return;
    }
    // The layer's own reference goes below; this one lasts until the client
    // heard of the close.
    auto self = shared_from_this();
    closed_ = true;
    // Kept apart from view_, as the address is still needed after the unref, where it serves only
    // as the map key.
    WebKitWebView* view = view_;
    view_ = nullptr;
    g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_signal_handlers_disconnect_matched(webkit_web_view_get_user_content_manager(view),
                                         G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    g_object_unref(view);
    if (LayerState* layer = state()) {
        layer->browsers.erase(view);
    }
    // Posted, so OnBeforeClose comes after the close has unwound; the captured self keeps the
    // browser alive until then.
    CefPostTask(TID_UI, [self] {
        if (auto life = self->client_ ? self->client_->GetLifeSpanHandler() : nullptr) {
            life->OnBeforeClose(self);
        }
    });
}

CefWindowHandle WebKitBrowser::GetWindowHandle() {
    requireUiThread("CefBrowserHost::GetWindowHandle");
    // The view's own widget, not the window around it; null once closed.
    return view_ != nullptr ? GTK_WIDGET(view_) : nullptr;
}

void WebKitBrowser::SetFocus(bool focus) {
    requireUiThread("CefBrowserHost::SetFocus");
    if (view_ != nullptr && focus) {
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    }
}

}  // namespace cef_layer

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const std::string& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> requestContext) {
    if (CefCurrentlyOn(TID_UI)) {
        return CreateBrowserSync(windowInfo, client, url, settings, requestContext) != nullptr;
    }
    // True here means only that the creation was queued; whether it succeeded is not reported.
    return CefPostTask(TID_UI, [windowInfo, client, url, settings, requestContext] {
        CreateBrowserSync(windowInfo, client, url, settings, requestContext);
    });
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(
    const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const std::string& url,
    const CefBrowserSettings&, CefRefPtr<CefRequestContext> requestContext) {
    return cef_layer::WebKitBrowser::Create(windowInfo, std::move(client), url,
                                            std::move(requestContext));
}
