#pragma once
// The client of every browser the launcher opens: forwards the browser's
// events to the window hosting it (on the UI thread), applies the launcher's
// policies (outside links and pop-ups to the desktop's browser, the trimmed
// context menu, refused drags and geolocation, cancelled certificate errors,
// the load-error page, reload after a web-process crash, console lines in the
// log) and serves the packaged pages through its resource manager.
//
// Threads: the layer's callbacks come on the UI thread, except the two
// resource callbacks (IO thread), which only forward to the resource manager.
// The delegate is touched on the UI thread only. Owned by shared references
// (the browser window and the layer's browser hold it); reply tasks that
// outlive a call hold a reference of their own, so releasing the handler
// never waits for them.

#include <memory>
#include <string>
#include <vector>

#include "launcher/cef_ui/layer/CefClient.h"
#include "launcher/cef_ui/layer/CefResourceManager.h"

namespace client {

class ClientHandler : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefDragHandler,
                      public CefFocusHandler,
                      public CefGeolocationHandler,
                      public CefKeyboardHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public std::enable_shared_from_this<ClientHandler> {
public:
    // What the browser window receives ("Bowser", as the system spells it).
    class BowserWindowDelegate {
    public:
        virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
        virtual void OnBrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
        virtual void OnBrowserClosed(CefRefPtr<CefBrowser> browser) = 0;
        virtual void OnSetAddress(const std::string& url) = 0;
        virtual void OnSetTitle(const std::string& title) = 0;
        virtual void OnSetFavicon() {}
        virtual void OnSetFullscreen(bool fullscreen) = 0;
        virtual void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward) = 0;
        virtual void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) = 0;
        virtual void OnTakeFocus(bool) {}
        virtual void OnBeforeContextMenu(CefRefPtr<CefMenuModel>) {}
        virtual ~BowserWindowDelegate() = default;
    };

    ClientHandler(BowserWindowDelegate* delegate, std::string startupUrl);
    ~ClientHandler() override;

    const std::string& startupUrl() const { return startupUrl_; }
    // From now on nothing reaches the delegate (also what is already posted).
    void DetachDelegate();

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return self(); }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return self(); }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return self(); }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return self(); }
    CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() override { return self(); }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return self(); }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return self(); }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return self(); }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return self(); }
    // A page's web process talks to the launcher: handed to the main
    // context's bridge.
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;
    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         const std::string& url) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const std::string& title) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                          const std::string& message, const std::string& source, int line) override;
    // CefDragHandler
    bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, int) override { return true; }
    void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                   const std::vector<CefDraggableRegion>& regions) override;
    // CefFocusHandler
    void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) override;
    // CefGeolocationHandler: every request is refused.
    bool OnRequestGeolocationPermission(CefRefPtr<CefBrowser>, const std::string&, int,
                                        CefRefPtr<CefGeolocationCallback>) override {
        return false;
    }
    // CefLifeSpanHandler
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const std::string& targetUrl, const std::string& frameName,
                       cef_window_open_disposition_t disposition, bool userGesture) override;
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    // CefLoadHandler
    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     cef_errorcode_t errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
    // CefRequestHandler: moves through the history are refused (pages
    // navigate themselves).
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) override;
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          const std::string& targetUrl, cef_window_open_disposition_t disposition,
                          bool userGesture) override;
    cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                            CefRefPtr<CefFrame> frame,
                                            CefRefPtr<CefRequest> request,
                                            CefRefPtr<CefCallback> callback) override;
    CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                     CefRefPtr<CefFrame> frame,
                                                     CefRefPtr<CefRequest> request) override;
    bool OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t, const std::string&,
                            CefRefPtr<CefRequestCallback>) override {
        return false;
    }
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                   cef_termination_status_t status) override;

    void NotifyBrowserClosing(CefRefPtr<CefBrowser> browser);

private:
    std::shared_ptr<ClientHandler> self() { return shared_from_this(); }
    // Runs `work` on the UI thread (now, or posted with a reference to this
    // handler), only while a delegate is attached.
    void onMainThread(std::function<void(BowserWindowDelegate&)> work);

    std::string startupUrl_;
    CefRefPtr<CefResourceManager> resourceManager_;
    BowserWindowDelegate* delegate_;
};

using ClientHandlerStd = ClientHandler;

// The small page shown for a failed load; the address and the error text are
// escaped, so neither can bring markup into it.
std::string loadErrorPage(const std::string& failedUrl, const std::string& errorText,
                          int errorCode);

// Whether a renderer crash should load the startup page again, given the
// page that was shown.
bool shouldReloadAfterCrash(const std::string& startupUrl, const std::string& currentUrl);

}  // namespace client
