#pragma once
// Browsers, their frames and hosts. A browser is one web view; it has one
// frame that the layer exposes, the main frame. Every call here runs on the UI
// thread unless it says otherwise; the objects may be referenced (and
// released) from any thread.

#include <functional>
#include <string>

#include "launcher/cef_ui/base/CefBase.h"
#include "launcher/cef_ui/messages/CefProcessMessage.h"

struct _GtkWidget;
using CefWindowHandle = _GtkWidget*;

class CefClient;
class CefBrowser;
class CefBrowserHost;
class CefRequestContext;

class CefFrame {
public:
    virtual ~CefFrame() = default;
    virtual bool IsMain() = 0;
    virtual bool IsValid() = 0;
    virtual std::int64_t GetIdentifier() = 0;
    // The frame's current address (empty before anything loaded).
    virtual std::string GetURL() = 0;
    virtual void LoadURL(const std::string& url) = 0;
    // Shows the HTML text as the document at `url`.
    virtual void LoadString(const std::string& html, const std::string& url) = 0;
    virtual void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl,
                                   int startLine) = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

class CefBrowser {
public:
    virtual ~CefBrowser() = default;
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    // Unique in the process, from 1; stays the same for the browser's life.
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual bool IsLoading() = 0;
    virtual bool CanGoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
    // Hands the message to the page's web process (PID_RENDERER only);
    // false when the browser has closed. Any thread.
    virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
};

struct CefBrowserSettings {};

// Where a browser's view goes: a child of the parent container, first at the
// given rectangle (the container lays it out from then on).
struct CefWindowInfo {
    CefWindowHandle parent_window = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    void SetAsChild(CefWindowHandle parent, int left, int top, int w, int h) {
        parent_window = parent;
        x = left;
        y = top;
        width = w;
        height = h;
    }
};

class CefBrowserHost {
public:
    virtual ~CefBrowserHost() = default;

    // Creates the browser; OnAfterCreated follows on the UI thread. False
    // when the layer is not running. Any thread (the work moves to the UI
    // thread).
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const std::string& url, const CefBrowserSettings& settings,
                              CefRefPtr<CefRequestContext> requestContext);
    // The same on the UI thread, answering the browser (null off the UI
    // thread or when not running).
    static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo,
                                                   CefRefPtr<CefClient> client,
                                                   const std::string& url,
                                                   const CefBrowserSettings& settings,
                                                   CefRefPtr<CefRequestContext> requestContext);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // Not forced: the client's DoClose decides; answering false lets the
    // close go on, and the browser's top-level window is asked to close.
    // Forced: the view goes at once and OnBeforeClose follows.
    virtual void CloseBrowser(bool forceClose) = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual void SetFocus(bool focus) = 0;
    virtual void NotifyMoveOrResizeStarted() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
    virtual void SetAccessibilityState(bool) {}
};
