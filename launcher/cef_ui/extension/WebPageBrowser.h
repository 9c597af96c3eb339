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
    explicit WebPageBrowser(WebKitWebPage* page);
    ~WebPageBrowser() override;
    WebPageBrowser(const WebPageBrowser&) = delete;
    WebPageBrowser& operator=(const WebPageBrowser&) = delete;

    int GetIdentifier() override { return identifier_; }
    bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;
    bool valid() const { return page_.load() != nullptr; }
    WebKitWebPage* page() const { return page_.load(); }

private:
    static void onPageGone(gpointer data, GObject* page);

    std::atomic<WebKitWebPage*> page_;
    int identifier_;
};

}  // namespace renderer
