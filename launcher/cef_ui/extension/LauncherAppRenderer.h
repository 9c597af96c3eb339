#pragma once
// The launcher's application in a web process: gives every launcher frame
// ("vantor" pages only) the TVLauncher object with its natives, publishes
// "appData" in a launcher page's main frame, forwards the process's log
// lines to the browser process as "Log" and hands the browser's messages to
// the natives' handler.
//
// Threads: every callback on the web process's main thread; the log sink on
// whichever thread logs (it hops to the main thread, and reads the kept page
// under a lock). One instance per web process, alive until the process ends.

#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "launcher/cef_ui/bindings/InterfaceMethods.h"
#include "launcher/cef_ui/extension/WebPageBrowser.h"
#include "launcher/cef_ui/renderer/ClientV8ExtensionHandler.h"

namespace renderer {

class LauncherAppRenderer {
public:
    explicit LauncherAppRenderer(bridge::InterfaceMethods methods);
    ~LauncherAppRenderer();
    LauncherAppRenderer(const LauncherAppRenderer&) = delete;
    LauncherAppRenderer& operator=(const LauncherAppRenderer&) = delete;

    // Connects to the extension's signals.
    void attach(WebKitWebExtension* extension);

    void onPageCreated(WebKitWebPage* page);
    void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame);
    bool onMessage(WebKitWebPage* page, WebKitUserMessage* message);
    void onPageGone(int pageId);

    // The TVLauncher text with its natives rewritten.
    const std::string& launcherText() const { return launcherText_; }

private:
    std::shared_ptr<WebPageBrowser> browserFor(WebKitWebPage* page);
    void forwardLogLine(std::string line);

    std::shared_ptr<ClientV8ExtensionHandler> handler_;
    std::string launcherText_;
    // Pages by identifier, and each frame's current context.
    std::map<int, std::shared_ptr<WebPageBrowser>> pages_;
    std::map<std::uint64_t, ContextId> frameContexts_;
    std::map<int, std::vector<std::uint64_t>> pageFrames_;
    ContextId nextContext_ = 1;
    // The page the log lines go through (the latest created).
    std::mutex logPageMutex_;
    std::shared_ptr<WebPageBrowser> logPage_;
};

}  // namespace renderer
