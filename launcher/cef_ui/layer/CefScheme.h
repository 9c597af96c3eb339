#pragma once
// Custom schemes: their handler factories and the cross-origin allow-list.

#include <string>

#include "launcher/cef_ui/base/CefBase.h"
#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/layer/CefResourceHandler.h"

class CefSchemeHandlerFactory {
public:
    virtual ~CefSchemeHandlerFactory() = default;
    // IO thread. browser is null for a request no browser made; null answer:
    // the request fails.
    virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> frame,
                                                 const std::string& schemeName,
                                                 CefRefPtr<CefRequest> request) = 0;
};

// An empty domain covers every host of the scheme. The scheme must have been
// registered by the application. Any thread.
bool CefRegisterSchemeHandlerFactory(const std::string& schemeName, const std::string& domainName,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();

// Lets pages of the source origin reach the target (protocol and domain,
// optionally its sub-domains) across origins. Applies to browsers created
// afterwards. UI thread.
bool CefAddCrossOriginWhitelistEntry(const std::string& sourceOrigin,
                                     const std::string& targetProtocol,
                                     const std::string& targetDomain, bool allowTargetSubdomains);
bool CefClearCrossOriginWhitelist();
