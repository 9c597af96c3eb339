/*
 * Supplies the request contexts and the cookie manager that clears the whole cookie store. A
 * context is only a flag and a handler; GetGlobalContext shares one, CreateContext makes a new one
 * each time. A cookie manager has no state: it looks up the layer when called and works on the web
 * context held there, so clearing cookies through one request context clears them for the others
 * too.
 */
#include <webkit2/webkit2.h>

#include "launcher/cef_ui/layer/CefRequestContext.h"
#include "launcher/cef_ui/layer/LayerState.h"
#include "launcher/cef_ui/layer/UiThreadGuard.h"

namespace cef_layer {
namespace {

class CookieManager final : public CefCookieManager {
public:
    bool DeleteCookies(const std::string& url, const std::string& cookieName,
                       CefRefPtr<CefCompletionCallback> callback) override {
        requireUiThread("CefCookieManager::DeleteCookies");
        LayerState* layer = state();
        // With no layer, as with the refusal below, the callback is not run; false is the only
        // sign.
        if (layer == nullptr) {
            return false;
        }
        WebKitWebsiteDataManager* data =
            webkit_web_context_get_website_data_manager(layer->context);
        if (!url.empty() || !cookieName.empty()) {
            // Only the whole store can be cleared here.
            return false;
        }
        // WebKit hands back a bare pointer, so the callback's reference travels in a heap object
        // that the completion function deletes; without a callback it is null.
        auto* held = callback ? new CefRefPtr<CefCompletionCallback>(callback) : nullptr;
        webkit_website_data_manager_clear(
            data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer user) {
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                         result, nullptr);
                auto* done = static_cast<CefRefPtr<CefCompletionCallback>*>(user);
                if (done != nullptr) {
                    (*done)->OnComplete();
                    delete done;
                }
            },
            held);
        return true;
    }
};

class RequestContext final : public CefRequestContext {
public:
    RequestContext(bool global, CefRefPtr<CefRequestContextHandler> handler)
        : global_(global), handler_(std::move(handler)) {}
    bool IsGlobal() override { return global_; }
    CefRefPtr<CefRequestContextHandler> GetHandler() override { return handler_; }
    CefRefPtr<CefCookieManager> GetDefaultCookieManager(
        CefRefPtr<CefCompletionCallback> callback) override {
        // There is nothing to wait for, so the callback runs before this returns, and before the
        // caller has the manager.
        if (callback) {
            callback->OnComplete();
        }
        return std::make_shared<CookieManager>();
    }

private:
    bool global_;
    CefRefPtr<CefRequestContextHandler> handler_;
};

}  // namespace
}  // namespace cef_layer

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
    static auto global = std::make_shared<cef_layer::RequestContext>(true, nullptr);
    return global;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(
    CefRefPtr<CefRequestContext>, CefRefPtr<CefRequestContextHandler> handler) {
    return std::make_shared<cef_layer::RequestContext>(false, std::move(handler));
}
