#pragma once
// The storage browsers share. Every browser of the process shares the one web
// context the layer made at start-up (in memory, no cache folder); contexts
// made from the global one share its storage. UI thread.

#include <functional>
#include <string>

#include "launcher/cef_ui/base/CefBase.h"

class CefCompletionCallback {
public:
    virtual ~CefCompletionCallback() = default;
    virtual void OnComplete() = 0;
};

class CefCookieManager {
public:
    virtual ~CefCookieManager() = default;
    // An empty url and name delete every cookie. Does not wait; the callback
    // (optional) runs on the UI thread when done.
    virtual bool DeleteCookies(const std::string& url, const std::string& cookieName,
                               CefRefPtr<CefCompletionCallback> callback) = 0;
};

class CefRequestContextHandler {
public:
    virtual ~CefRequestContextHandler() = default;
    virtual CefRefPtr<CefCookieManager> GetCookieManager() { return nullptr; }
};

class CefRequestContext {
public:
    static CefRefPtr<CefRequestContext> GetGlobalContext();
    static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                      CefRefPtr<CefRequestContextHandler> handler);
    virtual ~CefRequestContext() = default;
    virtual bool IsGlobal() = 0;
    virtual CefRefPtr<CefRequestContextHandler> GetHandler() = 0;
    virtual CefRefPtr<CefCookieManager> GetDefaultCookieManager(
        CefRefPtr<CefCompletionCallback> callback) = 0;
};
