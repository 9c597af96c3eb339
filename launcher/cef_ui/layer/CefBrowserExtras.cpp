/*
 * Adds script evaluation, snapshots and ending the web process to a browser, by reaching the
 * WebKit view behind it. The first two are asynchronous: the caller's callback is moved to the
 * heap, passed through WebKit as a raw pointer and taken back by a unique_ptr when the result
 * arrives. Without a view they report failure at once, inside the call, so a caller must be ready
 * for its callback to run before the function returns.
 */
#include "launcher/cef_ui/layer/CefBrowserExtras.h"

#include <cairo.h>

#include "launcher/cef_ui/layer/WebKitBrowser.h"

namespace cef_layer {
namespace {

// Null for a null browser, for one that isn't a WebKitBrowser, and for one whose view is null.
WebKitWebView* viewOf(const CefRefPtr<CefBrowser>& browser) {
    auto* webkit = dynamic_cast<WebKitBrowser*>(browser.get());
    return webkit != nullptr ? webkit->view() : nullptr;
}

}  // namespace

void evaluateScript(CefRefPtr<CefBrowser> browser, const std::string& script,
                    std::function<void(bool ok, const std::string& value)> done) {
    WebKitWebView* view = viewOf(browser);
    if (view == nullptr) {
        done(false, "");
        return;
    }
    auto* held = new std::function<void(bool, const std::string&)>(std::move(done));
    // As a function body, so a promise is waited for.
    std::string body = "return (" + script + ");";
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            // Takes ownership first, so the callback is freed on both the failure and the success
            // path.
            std::unique_ptr<std::function<void(bool, const std::string&)>> callback(
                static_cast<std::function<void(bool, const std::string&)>*>(user));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            // A thrown exception or a rejected promise ends here, with the error's message in
            // place of a value.
            if (value == nullptr) {
                std::string message = error != nullptr ? error->message : "";
                g_clear_error(&error);
                (*callback)(false, message);
                return;
            }
            // Strings are passed as they are and other values as JSON: the string abc arrives
            // without quotes, the number 3 as "3".
            gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                     : jsc_value_to_json(value, 0);
            std::string answer = text != nullptr ? text : "";
            g_free(text);
            g_object_unref(value);
            (*callback)(true, answer);
        },
        held);
}

void snapshotToPng(CefRefPtr<CefBrowser> browser, const std::string& pngPath,
                   std::function<void(bool ok)> done) {
    WebKitWebView* view = viewOf(browser);
    if (view == nullptr) {
        done(false);
        return;
    }
    struct Pending {
        std::string path;
        std::function<void(bool)> done;
    };
    // The path is copied because the caller's string may be gone when the snapshot is ready.
    auto* pending = new Pending{pngPath, std::move(done)};
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            std::unique_ptr<Pending> owned(static_cast<Pending*>(user));
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            // A missing surface and a failed write both count as failure; the caller isn't told
            // which.
            bool ok =
                surface != nullptr &&
                cairo_surface_write_to_png(surface, owned->path.c_str()) == CAIRO_STATUS_SUCCESS;
            if (surface != nullptr) {
                cairo_surface_destroy(surface);
            }
            owned->done(ok);
        },
        pending);
}

void terminateWebProcess(CefRefPtr<CefBrowser> browser) {
    // Does nothing when the browser has no view.
    if (WebKitWebView* view = viewOf(browser)) {
        webkit_web_view_terminate_web_process(view);
    }
}

}  // namespace cef_layer
