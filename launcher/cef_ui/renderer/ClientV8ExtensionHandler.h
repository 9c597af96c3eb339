#pragma once
// The native side of the TVLauncher object in a web process: every native
// call of a launcher page arrives in Execute. Controller methods become
// "RunMethod" messages whose answers settle the page's promise; log
// listeners and file dialogs keep the page's callbacks until the browser
// answers; SHA-1 is answered here. Every call checks its arguments and
// throws a script error when they do not fit.
//
// Each window object of a launcher frame is a context with an identifier
// of its own; what a context registered goes when it is released (its frame
// navigated or its page closed), and answers that come later find nothing.
//
// Threads: the web process's main thread only (the pending calls' lock only
// keeps the counter and the table consistent). Owned by the renderer
// application; natives hold shared references to it.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/cef_ui/bindings/InterfaceMethods.h"
#include "launcher/cef_ui/renderer/JsValue.h"
#include "launcher/cef_ui/renderer/RendererBrowser.h"

namespace renderer {

using ContextId = std::uint64_t;

// Where a native call comes from.
struct CallSite {
    JSCContext* context = nullptr;
    std::shared_ptr<RendererBrowser> browser;
    ContextId contextId = 0;
};

class ClientV8ExtensionHandler : public std::enable_shared_from_this<ClientV8ExtensionHandler> {
public:
    explicit ClientV8ExtensionHandler(bridge::InterfaceMethods methods);

    // Defines the natives' lookup function in the context's global object
    // (not writable, not enumerable), bound to the call site.
    void installNatives(const CallSite& site);

    // True when handled; then a non-empty exception throws an Error with
    // that text, else the call answers `result` (undefined when empty).
    bool Execute(const std::string& name, const std::vector<JsValue>& arguments,
                 const CallSite& site, JsValue& result, std::string& exception);

    void onMethodResult(int callId, bool success, const std::string& text);
    void onOpenFileDialogCallback(int browserId, const CefProcessMessage& message);
    void onGameInstanceLog(const CefProcessMessage& message);
    void releaseContext(ContextId context);

    const bridge::InterfaceMethod* findMethod(const std::string& name) const;
    // Whether the name is one the text declares (a method or a fixed native).
    bool isNative(const std::string& name) const;

    std::size_t pendingCallCount();

private:
    struct PendingCall {
        ContextId context = 0;
        JsValue success;
        JsValue failure;
    };
    struct ContextCallback {
        ContextId context = 0;
        JsValue callback;
    };
    struct FileDialogCallbacks {
        ContextId context = 0;
        JsValue onSuccess;
        JsValue onCancelled;
    };

    bool runMethod(const bridge::InterfaceMethod& method, const std::vector<JsValue>& arguments,
                   const CallSite& site, std::string& exception);
    bool setLogListener(const std::vector<JsValue>& arguments, const CallSite& site,
                        std::string& exception);
    bool openFileDialog(const std::vector<JsValue>& arguments, const CallSite& site,
                        std::string& exception);
    bool sha1(const std::vector<JsValue>& arguments, const CallSite& site, JsValue& result,
              std::string& exception);
    std::optional<PendingCall> takePendingCall(int callId);

    std::map<int, FileDialogCallbacks> fileDialogs_;
    std::map<int, ContextCallback> logListeners_;
    std::unordered_map<std::string, bridge::InterfaceMethod> methods_;
    std::map<int, PendingCall> pendingCalls_;
    std::recursive_mutex pendingMutex_;
    int nextCallId_ = 0;
};

}  // namespace renderer
