#pragma once
// A web page of this web process as the bridge's browser: its identifier
// and messages to the browser process as WebKit user messages. The page
// pointer is cleared when WebKit destroys the page.
//
// Threads: the web process's main thread; `valid` from any thread.

#include <webkit2/webkit-web-extension.h>

#include <atomic>

#include "launcher/cef_ui/renderer/RendererBrowser.h"

namespace renderer {

class WebPageBrowser final : public RendererBrowser {
public:
    explicit WebPageBrowser(WebKitWebPage* page)
        : page_(page), identifier_(static_cast<int>(webkit_web_page_get_id(page))) {}

    int GetIdentifier() override { return identifier_; }
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
    bool valid() const { return page_.load() != nullptr; }
    // The page is gone: nothing is sent from now on.
    void invalidate() { page_.store(nullptr); }

private:
    std::atomic<WebKitWebPage*> page_;
    int identifier_;
};

}  // namespace renderer
