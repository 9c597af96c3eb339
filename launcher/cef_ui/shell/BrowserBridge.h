#pragma once
// The browser process's end of the page bridge, as the shell sees it: the
// client handler hands it every process message a page's web process sends,
// and each new web process receives what it adds to the extra information.
// The bridge itself is built with the controller (outside the shell).
//
// Threads: both calls on the UI thread. Owned by the main context.

#include "launcher/cef_ui/layer/CefBrowser.h"
#include "launcher/cef_ui/messages/CefProcessMessage.h"

namespace client {

class BrowserBridge {
public:
    virtual ~BrowserBridge() = default;
    // True when the message was handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                          CefRefPtr<CefProcessMessage> message) = 0;
    virtual void addRendererExtraInfo(CefListValue& extraInfo) = 0;
};

}  // namespace client
