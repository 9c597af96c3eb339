/*
 * Follows WebKit's signals to keep one bridge context per launcher frame. A created page is
 * wrapped and stored by identifier; each time a frame's window object is cleared, the frame's old
 * context is released and, on a launcher address, a new one gets the natives, then the launcher
 * script, then appData. Messages from the browser process are decoded and passed to the shared
 * handler by name. When a page goes away, its frames' contexts are released before its wrapper is
 * invalidated. The maps are used without a lock, so they must stay on the main thread; only the
 * log page is guarded.
 */
#include "launcher/cef_ui/extension/LauncherAppRenderer.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bindings/LauncherObjectText.h"
#include "launcher/cef_ui/bindings/LauncherPage.h"
#include "launcher/cef_ui/bindings/NativeDeclarations.h"
#include "launcher/cef_ui/messages/ProcessMessageCodec.h"
#include "launcher/core/model/ModelNames.h"

namespace renderer {
namespace {

// The data pointer is the application passed when the signal was connected, so it must outlive the
// connections.
LauncherAppRenderer* appOf(gpointer data) {
    return static_cast<LauncherAppRenderer*>(data);
}

void pageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
    appOf(data)->onPageCreated(page);
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                         gpointer data) {
    appOf(data)->onWindowObjectCleared(world, page, frame);
}

gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer data) {
    return appOf(data)->onMessage(page, message) ? TRUE : FALSE;
}

// What the weak reference needs once a page is being destroyed: the identifier is saved beforehand
// because the page itself can no longer be asked for it.
struct PageGone {
    LauncherAppRenderer* app;
    int pageId;
};

}  // namespace

// Both initialisers read the same methods, so neither may move from them: the handler and the
// script text must agree on which methods exist.
LauncherAppRenderer::LauncherAppRenderer(bridge::InterfaceMethods methods)
    : handler_(std::make_shared<ClientV8ExtensionHandler>(methods)),
      launcherText_(bridge::rewriteNativeDeclarations(bridge::launcherObjectText(methods)).text) {
    LOG_INFO(startup) << "Javascript bridge extended.";
}

LauncherAppRenderer::~LauncherAppRenderer() {
    logging::restoreFileLog();
}

void LauncherAppRenderer::attach(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), this);
    // The page's own scripts run in the default world, so what is installed there is visible to
    // them.
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(windowObjectCleared), this);
}

void LauncherAppRenderer::onPageCreated(WebKitWebPage* page) {
    auto browser = std::make_shared<WebPageBrowser>(page);
    int pageId = browser->GetIdentifier();
    // Stored before any of the page's frames can be given a context, because browserFor finds the
    // page here.
    pages_[pageId] = browser;
    g_signal_connect(page, "user-message-received", G_CALLBACK(messageReceived), this);
    g_object_weak_ref(
        G_OBJECT(page),
        [](gpointer data, GObject*) {
            auto* gone = static_cast<PageGone*>(data);
            gone->app->onPageGone(gone->pageId);
            delete gone;
        },
        new PageGone{this, pageId});
    {
        // Set before the sink is installed, since the buffered lines it replays look for their
        // page here.
        std::lock_guard lock(logPageMutex_);
        logPage_ = browser;
    }
    // Replaces the sink an earlier page installed; lines buffered until now
    // follow at once.
    logging::forwardLinesTo([this](std::string_view line) { forwardLogLine(std::string(line)); });
}

void LauncherAppRenderer::forwardLogLine(std::string line) {
    struct Pending {
        LauncherAppRenderer* app;
        std::string line;
    };
    // Any thread: the message goes out on the main thread.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            std::shared_ptr<WebPageBrowser> page;
            {
                // The lock covers just the copy of the pointer. Sending happens outside it, so a
                // line logged during the send can take this mutex again without a deadlock.
                std::lock_guard lock(pending->app->logPageMutex_);
                page = pending->app->logPage_;
            }
            // With no page yet, or one that has been invalidated, the line is dropped.
            if (page && page->valid()) {
                auto message = CefProcessMessage::Create(bridge::kLog);
                message->GetArgumentList()->SetString(0, pending->line);
                page->SendProcessMessage(PID_BROWSER, message);
            }
            // Runs once per line; the destroy function given below then frees the pending line.
            return G_SOURCE_REMOVE;
        },
        new Pending{this, std::move(line)},
        [](gpointer data) { delete static_cast<Pending*>(data); });
}

std::shared_ptr<WebPageBrowser> LauncherAppRenderer::browserFor(WebKitWebPage* page) {
    // The cast matches the one that made the wrapper's identifier, so both sides use the same key.
    auto found = pages_.find(static_cast<int>(webkit_web_page_get_id(page)));
    return found != pages_.end() ? found->second : nullptr;
}

void LauncherAppRenderer::onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                                WebKitFrame* frame) {
    std::uint64_t frameId = webkit_frame_get_id(frame);
    bool main = webkit_frame_is_main_frame(frame) != FALSE;
    // The frame's earlier document is gone with what it registered.
    if (auto previous = frameContexts_.find(frameId); previous != frameContexts_.end()) {
        LOG_INFO(startup) << (main ? "Releasing renderer context"
                                   : "Released context frame (not main)");
        // Done before the address is checked, so a frame that moves from a launcher page to
        // another address also gives up its context.
        handler_->releaseContext(previous->second);
        frameContexts_.erase(previous);
    }
    const gchar* uri = webkit_frame_get_uri(frame);
    auto browser = browserFor(page);
    if (!browser || uri == nullptr || !bridge::isLauncherPageAddress(uri)) {
        return;
    }
    // Identifiers are not reused. If a frame's first document got 1 and no other frame took one
    // since, its reload releases 1 and gets 2, so the two documents' registrations stay apart.
    ContextId contextId = nextContext_++;
    frameContexts_[frameId] = contextId;
    // A reload appends the same frame again, so this list may hold duplicates; onPageGone copes
    // with them.
    pageFrames_[browser->GetIdentifier()].push_back(frameId);
    JsContext context =
        JsContext::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    // The natives go in first so that they exist when the launcher text is evaluated.
    handler_->installNatives({context.get(), browser, contextId});
    JsValue done = JsValue::adopt(jsc_context_evaluate_with_source_uri(
        context.get(), launcherText_.c_str(), static_cast<gssize>(launcherText_.size()),
        "vantor://launcher-object", 1));
    if (JSCException* exception = jsc_context_get_exception(context.get())) {
        LOG_ERROR(startup) << "Couldn't extend javascript bridge! "
                           << jsc_exception_get_message(exception);
        // Cleared so the exception doesn't stay pending in the page's context. Set-up then goes
        // on, and a main frame still gets its appData.
        jsc_context_clear_exception(context.get());
    }
    // A subframe keeps the natives and the launcher object but gets no appData.
    if (!main) {
        LOG_INFO(startup) << "Created new context frame (not main)";
        return;
    }
    LOG_INFO(startup) << "Creating renderer context";
    JsValue appData = JsValue::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
    // Each known model name starts as an empty object, so a page can read a property of any model
    // before data arrives without hitting undefined.
    for (auto name : model::modelNameTable) {
        JsValue model = JsValue::adopt(jsc_value_new_object(context.get(), nullptr, nullptr));
        jsc_value_object_set_property(appData.get(), std::string(name).c_str(), model.get());
    }
    JsValue global = JsValue::adopt(jsc_context_get_global_object(context.get()));
    jsc_value_object_set_property(global.get(), "appData", appData.get());
}

bool LauncherAppRenderer::onMessage(WebKitWebPage* page, WebKitUserMessage* userMessage) {
    auto arguments = cef_layer::decodeArguments(webkit_user_message_get_parameters(userMessage));
    // Parameters that don't decode leave the message unhandled, whatever its name.
    if (!arguments) {
        return false;
    }
    std::string name = webkit_user_message_get_name(userMessage);
    CefProcessMessage message(name);
    *message.GetArgumentList() = std::move(*arguments);
    const CefListValue& list = *message.GetArgumentList();
    if (name == bridge::kMethodResult) {
        // Argument order: the integer at 0, the flag at 1, the text at 2.
        handler_->onMethodResult(list.GetInt(0), list.GetBool(1), list.GetString(2));
        return true;
    }
    if (name == bridge::kOpenFileDialogCallback) {
        // The page identifier goes along because one handler serves all pages of this process.
        handler_->onOpenFileDialogCallback(static_cast<int>(webkit_web_page_get_id(page)), message);
        return true;
    }
    if (name == bridge::kGameInstanceLog) {
        handler_->onGameInstanceLog(message);
        return true;
    }
    if (name == bridge::kUpdateAppModel) {
        // The model copies read these; until then the pages keep their
        // published objects.
        return true;
    }
    // An unknown name is reported to WebKit as not handled.
    return false;
}

void LauncherAppRenderer::onPageGone(int pageId) {
    if (auto frames = pageFrames_.find(pageId); frames != pageFrames_.end()) {
        for (auto frameId : frames->second) {
            // A frame listed twice is released once: the first pass erases its entry and later
            // ones find nothing.
            if (auto context = frameContexts_.find(frameId); context != frameContexts_.end()) {
                handler_->releaseContext(context->second);
                frameContexts_.erase(context);
            }
        }
        pageFrames_.erase(frames);
    }
    if (auto page = pages_.find(pageId); page != pages_.end()) {
        // The log page pointer may still hold this wrapper after it leaves the map, so it must be
        // told that the page is gone.
        page->second->invalidate();
        pages_.erase(page);
    }
}

}  // namespace renderer
