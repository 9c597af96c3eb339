#pragma once
// The browser process's end of the page bridge: runs a page's interface
// calls ("RunMethod") through the controller interface and answers each
// with exactly one "MethodResult", writes the renderers' log lines into the
// log (scrubbed of registered sensitive texts first), opens file dialogs for
// pages and attaches log pages to game instances. Only launcher pages (the
// "vantor" scheme) may call methods, open dialogs or listen to logs; other
// pages are refused.
//
// Threads: OnProcessMessageReceived on the UI thread; answers of
// asynchronous methods are sent from the controller's task threads. Shared:
// the main context holds it, and every reply task holds a reference of its
// own, so releasing the handler never waits for a reply.

#include <functional>
#include <memory>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/cef_ui/bridge/ControllerInterface.h"
#include "launcher/cef_ui/bridge/DependentMessageSender.h"
#include "launcher/cef_ui/bridge/FileDialogRunner.h"
#include "launcher/cef_ui/shell/BrowserBridge.h"

namespace bridge {

// The text of a refused call from a page that is not a launcher page.
inline constexpr const char* kRefusedPageText = "This page may not use the launcher";

class BrowserMessageHandler final : public client::BrowserBridge,
                                    public std::enable_shared_from_this<BrowserMessageHandler> {
public:
    using LogListenerRegistrar = std::function<void(CefRefPtr<CefBrowser> browser, int id)>;

    struct Parts {
        std::shared_ptr<ControllerInterface> controller;
        std::shared_ptr<FileDialogRunner> fileDialogs;
        std::shared_ptr<DependentMessageSender> sender;
        LogListenerRegistrar registerLogListener;
        vantor::filesystem::base_filesystem* fs = nullptr;
    };

    explicit BrowserMessageHandler(Parts parts);

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override;
    // The interface methods, for the web process to build its wrappers.
    void addRendererExtraInfo(CefListValue& extraInfo) override;

    void sendMethodResult(CefRefPtr<CefBrowser> browser, int callId,
                          const ControllerInterface::TextResult& result);

    // Later issues replace where answers go (model synchronisation).
    void setSender(std::shared_ptr<DependentMessageSender> sender);

private:
    void runMethod(CefRefPtr<CefBrowser> browser, const CefListValue& arguments);
    void openFileDialog(CefRefPtr<CefBrowser> browser, const CefListValue& arguments);
    void registerLogListener(CefRefPtr<CefBrowser> browser, const CefListValue& arguments);
    std::shared_ptr<DependentMessageSender> sender();

    Parts parts_;
    std::mutex senderMutex_;
};

// Whether the browser shows a launcher page now. UI thread.
bool showsLauncherPage(const CefRefPtr<CefBrowser>& browser);

}  // namespace bridge
