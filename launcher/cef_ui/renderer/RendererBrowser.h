#pragma once
// A page as its web process sees it: an identifier and a way to send
// process messages to the browser process. The extension's pages are
// WebKit's web pages; tests record what is sent.
//
// Threads: the web process's main thread.

#include "launcher/cef_ui/messages/CefProcessMessage.h"

namespace renderer {

class RendererBrowser {
public:
    virtual ~RendererBrowser() = default;
    virtual int GetIdentifier() = 0;
    // PID_BROWSER only; false when the page is gone.
    virtual bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) = 0;
};

}  // namespace renderer
