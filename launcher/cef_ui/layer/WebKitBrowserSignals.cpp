// The view's signals, turned into the client's callbacks. Every handler runs
// on the UI thread with the browser as its data; the handlers are
// disconnected when the browser closes.

#include <gtk/gtk.h>

#include <algorithm>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/ConsoleBridge.h"
#include "launcher/cef_ui/layer/LayerState.h"
#include "launcher/cef_ui/layer/LoadErrors.h"
#include "launcher/cef_ui/layer/TrustedAuthorities.h"
#include "launcher/cef_ui/layer/WebKitBrowser.h"
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"

namespace cef_layer {
namespace {

// Takes a strong reference for the length of a handler, so the browser outlives the callback even
// if the client drops its last reference inside it. The signal data is a bare pointer that owns
// nothing, so this works only while some shared pointer still owns the browser; otherwise
// shared_from_this throws.
CefRefPtr<WebKitBrowser> self(gpointer data) {
    return static_cast<WebKitBrowser*>(data)->shared_from_this();
}

class ContextMenuParams final : public CefContextMenuParams {
public:
    explicit ContextMenuParams(int flags) : flags_(flags) {}
    int GetTypeFlags() override { return flags_; }

private:
    int flags_;
};

// Lends the signal's menu to the client for one OnBeforeContextMenu call. The client gets it as a
// shared pointer and may keep it, which is why the menu pointer can be cut off: a detached model
// counts zero items and Clear leaves the menu alone.
class ContextMenuModel final : public CefMenuModel {
public:
    explicit ContextMenuModel(WebKitContextMenu* menu) : menu_(menu) {}
    std::size_t GetCount() override { return menu_ ? webkit_context_menu_get_n_items(menu_) : 0; }
    bool Clear() override {
        if (menu_ != nullptr) {
            webkit_context_menu_remove_all(menu_);
        }
        return true;
    }
    // The menu belongs to the signal; the model is not used after it.
    void detach() { menu_ = nullptr; }

private:
    WebKitContextMenu* menu_;
};

class DragData final : public CefDragData {
public:
    bool IsFile() override { return false; }
};

// Carries the client's answer back to WebKit. It holds its own reference on the request, so the
// client may keep the callback and answer after the signal has returned.
class PermissionCallback final : public CefGeolocationCallback {
public:
    explicit PermissionCallback(WebKitPermissionRequest* request)
        : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
    ~PermissionCallback() override { g_object_unref(request_); }
    void Continue(bool allow) override {
        if (allow) {
            webkit_permission_request_allow(request_);
        } else {
            webkit_permission_request_deny(request_);
        }
    }

private:
    WebKitPermissionRequest* request_;
};

// Retries a load that failed on its certificate. It keeps the certificate alive with its own
// reference but the browser only weakly, so a callback the client holds on to does not keep a
// closed browser in memory.
class CertificateCallback final : public CefRequestCallback {
public:
    CertificateCallback(std::weak_ptr<WebKitBrowser> browser, GTlsCertificate* certificate,
                        std::string host, std::string url)
        : browser_(std::move(browser)),
          certificate_(G_TLS_CERTIFICATE(g_object_ref(certificate))),
          host_(std::move(host)),
          url_(std::move(url)) {}
    ~CertificateCallback() override { g_object_unref(certificate_); }
    void Continue(bool allow) override {
        auto browser = browser_.lock();
        // The answer can come long after the failure. By then the browser may be gone, or still
        // referenced but closed with a null view, and either way there is nothing to load into.
        if (!allow || !browser || browser->view() == nullptr) {
            return;
        }
        WebKitWebContext* context = webkit_web_view_get_context(browser->view());
        // The exception has to be in place before the load below, or the same certificate would
        // fail again. It covers this certificate on this host only, but it is set on the web
        // context, so other views of that context share it.
        webkit_web_context_allow_tls_certificate_for_host(context, certificate_, host_.c_str());
        browser->GetMainFrame()->LoadURL(url_);
    }
    void Cancel() override {}

private:
    std::weak_ptr<WebKitBrowser> browser_;
    GTlsCertificate* certificate_;
    std::string host_;
    std::string url_;
};

void onUri(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto browser = self(data);
    auto display = browser->GetClient() ? browser->GetClient()->GetDisplayHandler() : nullptr;
    // WebKit returns null while the view has no address, and a std::string cannot be built from
    // null, so the client gets an empty string instead. onTitle does the same for a missing title.
    const gchar* uri = webkit_web_view_get_uri(view);
    if (display) {
        display->OnAddressChange(browser, browser->GetMainFrame(), uri != nullptr ? uri : "");
    }
}

void onTitle(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto browser = self(data);
    auto display = browser->GetClient() ? browser->GetClient()->GetDisplayHandler() : nullptr;
    const gchar* title = webkit_web_view_get_title(view);
    if (display) {
        display->OnTitleChange(browser, title != nullptr ? title : "");
    }
}

// Reports only the two ends of a load; the redirected and committed events in between pass without
// a callback.
void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto browser = self(data);
    auto load = browser->GetClient() ? browser->GetClient()->GetLoadHandler() : nullptr;
    if (!load) {
        return;
    }
    if (event == WEBKIT_LOAD_STARTED) {
        load->OnLoadingStateChange(browser, true, webkit_web_view_can_go_back(view),
                                   webkit_web_view_can_go_forward(view));
    } else if (event == WEBKIT_LOAD_FINISHED) {
        // The loading state goes out before OnLoadEnd, so a client acting on the end of the load
        // has already been told that loading stopped and whether it can go back or forward.
        load->OnLoadingStateChange(browser, false, webkit_web_view_can_go_back(view),
                                   webkit_web_view_can_go_forward(view));
        load->OnLoadEnd(browser, browser->GetMainFrame(), 200);
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                      gpointer data) {
    auto browser = self(data);
    cef_errorcode_t code = loadErrorCode(error);
    // The error and the address belong to the signal and may be freed once it returns, so the
    // posted task gets copies.
    std::string text = error != nullptr ? error->message : "";
    std::string url = failingUri != nullptr ? failingUri : "";
    // After the signal: the client may load another page into the view,
    // which WebKit does not take while it is still reporting the failure.
    CefPostTask(TID_UI, [browser, code, text, url] {
        auto load = browser->GetClient() ? browser->GetClient()->GetLoadHandler() : nullptr;
        // The task's reference keeps the browser object alive but not its view. If the browser
        // closed between the failure and this task, the error is dropped.
        if (load && browser->view() != nullptr) {
            load->OnLoadError(browser, browser->GetMainFrame(), code, text, url);
        }
    });
    // Handled: WebKit shows no page of its own.
    return TRUE;
}

// Settles a certificate failure in two steps: the configured CA bundle is tried first, and the
// client is asked only if that does not accept the certificate. TRUE means the failure is dealt
// with here, at once or later through a CertificateCallback; FALSE leaves WebKit to fail the load,
// which then arrives in onLoadFailed.
gboolean onTlsErrors(WebKitWebView*, gchar* failingUri, GTlsCertificate* certificate,
                     GTlsCertificateFlags, gpointer data) {
    auto browser = self(data);
    auto request = browser->GetClient() ? browser->GetClient()->GetRequestHandler() : nullptr;
    std::string url = failingUri != nullptr ? failingUri : "";
    std::string host;
    // An address that does not parse gives null and leaves the host empty. The host excludes port
    // and path, and it is copied before the unref because the string belongs to the parsed
    // address.
    if (GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        host = g_uri_get_host(parsed) != nullptr ? g_uri_get_host(parsed) : "";
        g_uri_unref(parsed);
    }
    LayerState* layer = state();
    if (layer != nullptr && isTrustedByBundle(layer->settings.ca_bundle_path, certificate, host)) {
        // Trusted as the launcher's own requests trust it; loaded again once
        // WebKit has finished reporting the failure.
        auto allow = std::make_shared<CertificateCallback>(browser, certificate, host, url);
        // The task owns the callback, and the callback holds the browser weakly, so closing the
        // browser before the task runs turns the retry into nothing.
        CefPostTask(TID_UI, [allow] { allow->Continue(true); });
        return TRUE;
    }
    bool proceed = request && request->OnCertificateError(browser, ERR_CERT_INVALID, url,
                                                          std::make_shared<CertificateCallback>(
                                                              browser, certificate, host, url));
    // Not proceeding: the load fails and the load error reaches the client.
    return proceed ? TRUE : FALSE;
}

// Works out where the user's click asks for the page to open. Control is tested before Shift, so
// Control+Shift+click gives a background tab, while Shift with the left button (1) gives a new
// window. A navigation without a button or modifiers stays in the current tab.
cef_window_open_disposition_t dispositionOf(WebKitNavigationAction* action) {
    guint button = webkit_navigation_action_get_mouse_button(action);
    guint modifiers = webkit_navigation_action_get_modifiers(action);
    if (button == 2 || (modifiers & GDK_CONTROL_MASK) != 0) {
        return WOD_NEW_BACKGROUND_TAB;
    }
    if ((modifiers & GDK_SHIFT_MASK) != 0) {
        return WOD_NEW_WINDOW;
    }
    return WOD_CURRENT_TAB;
}

int transitionOf(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return TT_LINK;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return TT_FORM_SUBMIT;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            // The flag is added to a base type, so a client comparing the whole value with
            // TT_EXPLICIT will not match a back or forward move; it has to test the flag.
            return TT_EXPLICIT | TT_FORWARD_BACK_FLAG;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return TT_RELOAD;
        default:
            return TT_EXPLICIT;
    }
}

// Puts each navigation to the client before it starts. New-window requests are settled first and
// never reach the later questions. For the rest, OnOpenURLFromTab is asked only when the click
// wanted another tab or window, then OnBeforeBrowse. True from either cancels the navigation;
// FALSE returned here leaves the decision to WebKit's default.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    // This test must stay ahead of the cast below: a response decision is a different class from
    // the navigation decision that the other two types carry.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto browser = self(data);
    auto client = browser->GetClient();
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
    std::string url = webkit_uri_request_get_uri(uriRequest);
    bool gesture = webkit_navigation_action_is_user_gesture(action);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto life = client ? client->GetLifeSpanHandler() : nullptr;
        const gchar* frameName = webkit_navigation_action_get_frame_name(action);
        // No pop-up browsers are made: a refused pop-up is gone, and one the
        // client lets through opens in this browser.
        if (!life ||
            life->OnBeforePopup(browser, browser->GetMainFrame(), url,
                                frameName != nullptr ? frameName : "", WOD_NEW_POPUP, gesture)) {
            // Returning TRUE says a decision was made, so each path that does so also calls ignore
            // on the decision.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        browser->GetMainFrame()->LoadURL(url);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto requests = client ? client->GetRequestHandler() : nullptr;
    if (!requests) {
        return FALSE;
    }
    auto disposition = dispositionOf(action);
    // If the client declines to handle it, the click falls through and is treated as an ordinary
    // navigation. For example, a Control+click that gets false here goes on to OnBeforeBrowse and,
    // if allowed there too, loads in this view.
    if (disposition != WOD_CURRENT_TAB &&
        requests->OnOpenURLFromTab(browser, browser->GetMainFrame(), url, disposition, gesture)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    auto request = CefRequest::Create();
    request->SetURL(url);
    const gchar* method = webkit_uri_request_get_http_method(uriRequest);
    request->SetMethod(method != nullptr ? method : "GET");
    request->SetTransitionType(transitionOf(action));
    // Each redirect hop comes through this handler again, so OnBeforeBrowse can be called more
    // than once for one click; this flag tells the hops apart.
    bool redirect = webkit_navigation_action_is_redirect(action);
    if (requests->OnBeforeBrowse(browser, browser->GetMainFrame(), request, gesture, redirect)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Answers a page's request for a new view, such as a script opening a window. The null result
// means no view is made, so an allowed pop-up is loaded into this browser instead. As in
// onDecidePolicy, true from OnBeforePopup refuses, and without a life span handler nothing opens.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto browser = self(data);
    auto life = browser->GetClient() ? browser->GetClient()->GetLifeSpanHandler() : nullptr;
    WebKitURIRequest* uriRequest = webkit_navigation_action_get_request(action);
    std::string url = uriRequest != nullptr ? webkit_uri_request_get_uri(uriRequest) : "";
    bool gesture = webkit_navigation_action_is_user_gesture(action);
    if (life &&
        !life->OnBeforePopup(browser, browser->GetMainFrame(), url, "", WOD_NEW_POPUP, gesture)) {
        browser->GetMainFrame()->LoadURL(url);
    }
    return nullptr;
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                       gpointer data) {
    auto browser = self(data);
    auto handler = browser->GetClient() ? browser->GetClient()->GetContextMenuHandler() : nullptr;
    if (!handler) {
        return FALSE;
    }
    // The flags add up, so one click can carry several. An image inside a link gives PAGE, LINK
    // and MEDIA together.
    int flags = CM_TYPEFLAG_PAGE;
    if (hit != nullptr) {
        if (webkit_hit_test_result_context_is_link(hit)) {
            flags |= CM_TYPEFLAG_LINK;
        }
        if (webkit_hit_test_result_context_is_image(hit) ||
            webkit_hit_test_result_context_is_media(hit)) {
            flags |= CM_TYPEFLAG_MEDIA;
        }
        if (webkit_hit_test_result_context_is_selection(hit)) {
            flags |= CM_TYPEFLAG_SELECTION;
        }
        if (webkit_hit_test_result_context_is_editable(hit)) {
            flags |= CM_TYPEFLAG_EDITABLE;
        }
    }
    auto model = std::make_shared<ContextMenuModel>(menu);
    handler->OnBeforeContextMenu(browser, browser->GetMainFrame(),
                                 std::make_shared<ContextMenuParams>(flags), model);
    // The count must be read before detach, because a detached model reports zero and every menu
    // would then be suppressed.
    bool empty = model->GetCount() == 0;
    model->detach();
    // An emptied menu is not shown at all.
    return empty ? TRUE : FALSE;
}

gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto browser = self(data);
    if (!WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        // Other kinds of permission are left to WebKit's default handling.
        return FALSE;
    }
    auto handler = browser->GetClient() ? browser->GetClient()->GetGeolocationHandler() : nullptr;
    auto callback = std::make_shared<PermissionCallback>(request);
    const gchar* uri = webkit_web_view_get_uri(browser->view());
    // One counter serves all browsers, so a request number is not repeated between them. It needs
    // no lock because handlers run on the UI thread, and it advances only when a handler is
    // actually asked.
    static int nextRequest = 1;
    if (!handler || !handler->OnRequestGeolocationPermission(browser, uri != nullptr ? uri : "",
                                                             nextRequest++, callback)) {
        // False from the handler means it will not answer, so the request is denied here. When it
        // returns true, the answer is left to whoever holds the callback.
        callback->Continue(false);
    }
    return TRUE;
}

// True from OnDragEnter refuses the drag. GTK sends this signal repeatedly as the pointer moves,
// so the client is asked many times during one drag and not just on entry.
gboolean onDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto browser = self(data);
    auto handler = browser->GetClient() ? browser->GetClient()->GetDragHandler() : nullptr;
    if (handler && handler->OnDragEnter(browser, std::make_shared<DragData>(), 0)) {
        // An action of zero tells the drag source that nothing can be dropped here. Returning TRUE
        // then keeps WebKit's own drag handling from overriding that answer.
        gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
        return TRUE;
    }
    return FALSE;
}

gboolean onDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    auto browser = self(data);
    auto handler = browser->GetClient() ? browser->GetClient()->GetDragHandler() : nullptr;
    if (handler && handler->OnDragEnter(browser, std::make_shared<DragData>(), 0)) {
        // Returning TRUE claims the drop, and GTK then expects it to be finished. The first FALSE
        // reports failure and the second tells the source not to delete its data.
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    return FALSE;
}

// Offers the key to the client before WebKit sees it; true swallows it, so the page gets no event.
// The client receives GDK key values and GDK modifier bits, passed on untranslated.
gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto browser = self(data);
    auto handler = browser->GetClient() ? browser->GetClient()->GetKeyboardHandler() : nullptr;
    return handler && handler->OnPreKeyEvent(browser, event->keyval, event->state) ? TRUE : FALSE;
}

gboolean onEnterFullscreen(WebKitWebView*, gpointer data) {
    auto browser = self(data);
    if (auto display = browser->GetClient() ? browser->GetClient()->GetDisplayHandler() : nullptr) {
        display->OnFullscreenModeChange(browser, true);
    }
    // FALSE lets WebKit carry on into fullscreen; the client is informed but cannot prevent it
    // here.
    return FALSE;
}

gboolean onLeaveFullscreen(WebKitWebView*, gpointer data) {
    auto browser = self(data);
    if (auto display = browser->GetClient() ? browser->GetClient()->GetDisplayHandler() : nullptr) {
        display->OnFullscreenModeChange(browser, false);
    }
    return FALSE;
}

void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto browser = self(data);
    auto handler = browser->GetClient() ? browser->GetClient()->GetRequestHandler() : nullptr;
    if (!handler) {
        return;
    }
    // A crash is the fallback, so any reason not matched below is reported as one.
    cef_termination_status_t status = TS_PROCESS_CRASHED;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
        status = TS_PROCESS_OOM;
    } else if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        status = TS_PROCESS_WAS_KILLED;
    }
    handler->OnRenderProcessTerminated(browser, status);
}

// Receives a message from the web process and rebuilds it from the WebKit message's name and
// parameters. Without a client, or with parameters that do not decode, it returns FALSE and WebKit
// treats the message as unhandled.
gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto browser = self(data);
    auto client = browser->GetClient();
    if (!client) {
        return FALSE;
    }
    auto arguments = decodeArguments(webkit_user_message_get_parameters(message));
    if (!arguments) {
        return FALSE;
    }
    auto received = CefProcessMessage::Create(webkit_user_message_get_name(message));
    *received->GetArgumentList() = std::move(*arguments);
    return client->OnProcessMessageReceived(browser, PID_RENDERER, received) ? TRUE : FALSE;
}

void onConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto browser = self(data);
    auto display = browser->GetClient() ? browser->GetClient()->GetDisplayHandler() : nullptr;
    ConsoleLine line;
    if (!display || !readConsoleLine(result, line)) {
        return;
    }
    // The level comes from the console message, so it is brought into range before the cast. A
    // number above LOGSEVERITY_ERROR is reported as an error, and one below LOGSEVERITY_DEBUG as
    // debug.
    auto level = static_cast<cef_log_severity_t>(std::clamp(
        line.level, static_cast<int>(LOGSEVERITY_DEBUG), static_cast<int>(LOGSEVERITY_ERROR)));
    display->OnConsoleMessage(browser, level, line.message, line.source, line.line);
}

void onDestroy(GtkWidget*, gpointer data) {
    // Uses the bare pointer instead of self, since shared_from_this would throw if the view were
    // destroyed when no shared pointer owned the browser any more.
    static_cast<WebKitBrowser*>(data)->onViewDestroyed();
}

}  // namespace

// Needs view_ to be set already. The handlers receive this as a plain pointer without a reference,
// so they must be disconnected before the browser is freed. They run ahead of the default handlers
// of run-last signals, which is what lets a TRUE result stop WebKit's own behaviour.
void WebKitBrowser::connectSignals() {
    gpointer data = this;
    g_signal_connect(view_, "notify::uri", G_CALLBACK(onUri), data);
    g_signal_connect(view_, "notify::title", G_CALLBACK(onTitle), data);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), data);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), data);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), data);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), data);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), data);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), data);
    g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), data);
    g_signal_connect(view_, "drag-motion", G_CALLBACK(onDragMotion), data);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(onDragDrop), data);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(onKeyPress), data);
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(onEnterFullscreen), data);
    g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(onLeaveFullscreen), data);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), data);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(onUserMessage), data);
    g_signal_connect(view_, "destroy", G_CALLBACK(onDestroy), data);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    // The part after the colons selects one script message channel, so messages posted on other
    // channels do not reach onConsole.
    std::string signal = std::string("script-message-received::") + kConsoleChannel;
    // This handler sits on the content manager, which is a separate object from the view.
    // Disconnecting the view's handlers does not remove it, so it has to be disconnected on its
    // own.
    g_signal_connect(content, signal.c_str(), G_CALLBACK(onConsole), data);
}

}  // namespace cef_layer
