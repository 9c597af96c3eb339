#pragma once
// A browser over one WebKitWebView: its host, its main frame and the view's
// signals turned into the client's callbacks. UI thread, except
// SendProcessMessage and the reference counts. Internal to the layer.

#include <webkit2/webkit2.h>

#include <memory>

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/layer/CefClient.h"
#include "launcher/cef_ui/layer/CefRequestContext.h"

namespace cef_layer {

class WebKitBrowser;

class WebKitFrame final : public CefFrame {
public:
    explicit WebKitFrame(std::weak_ptr<WebKitBrowser> browser, std::int64_t identifier)
        : browser_(std::move(browser)), identifier_(identifier) {}
    bool IsMain() override { return true; }
    bool IsValid() override;
    std::int64_t GetIdentifier() override { return identifier_; }
    std::string GetURL() override;
    void LoadURL(const std::string& url) override;
    void LoadString(const std::string& html, const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl,
                           int startLine) override;
    CefRefPtr<CefBrowser> GetBrowser() override;

private:
    WebKitWebView* view() const;
    std::weak_ptr<WebKitBrowser> browser_;
    std::int64_t identifier_;
};

class WebKitBrowser final : public CefBrowser,
                            public CefBrowserHost,
                            public std::enable_shared_from_this<WebKitBrowser> {
public:
    static CefRefPtr<WebKitBrowser> Create(const CefWindowInfo& windowInfo,
                                           CefRefPtr<CefClient> client, const std::string& url,
                                           CefRefPtr<CefRequestContext> requestContext);
    // The browser of a view, while it is open; null for none.
    static CefRefPtr<WebKitBrowser> FromView(WebKitWebView* view);

    WebKitBrowser(int identifier, CefRefPtr<CefClient> client,
                  CefRefPtr<CefRequestContext> requestContext);
    ~WebKitBrowser() override;

    // Null once the browser closed.
    WebKitWebView* view() const { return view_; }

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return shared_from_this(); }
    int GetIdentifier() override { return identifier_; }
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
    CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
    bool IsLoading() override;
    bool CanGoBack() override;
    bool CanGoForward() override;
    void GoBack() override;
    void GoForward() override;
    void Reload() override;
    void StopLoad() override;
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return shared_from_this(); }
    void CloseBrowser(bool forceClose) override;
    CefWindowHandle GetWindowHandle() override;
    void SetFocus(bool focus) override;
    void NotifyMoveOrResizeStarted() override {}
    CefRefPtr<CefClient> GetClient() override { return client_; }
    CefRefPtr<CefRequestContext> GetRequestContext() override { return requestContext_; }

    // Signal glue (WebKitBrowserSignals.cpp).
    void connectSignals();
    void onViewDestroyed();

private:
    void attach(WebKitWebView* view, const CefWindowInfo& windowInfo);
    // The view is gone or going: the client hears OnBeforeClose once, later
    // on the UI thread.
    void finishClose();

    int identifier_;
    CefRefPtr<CefClient> client_;
    CefRefPtr<CefRequestContext> requestContext_;
    CefRefPtr<WebKitFrame> frame_;
    WebKitWebView* view_ = nullptr;
    bool closing_ = false;
    bool closed_ = false;
};

}  // namespace cef_layer
