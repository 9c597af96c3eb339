/*
 * Turns the browser's callbacks into calls on the hosting window's delegate and decides what a
 * page may do. Window events go through onMainThread, which runs the work at once on the UI thread
 * or posts it there, and drops it when no delegate is attached. Resource requests go to the
 * resource manager that the constructor has the main context set up, and page messages to the main
 * context's bridge. The delegate is a raw pointer, so DetachDelegate has to take effect before the
 * delegate is destroyed.
 */
#include "launcher/cef_ui/shell/ClientHandler.h"

#include <cctype>
#include <thread>

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

namespace client {
namespace {

// False also when there is no loop: callers then take their posting branch, find no loop there
// either, and drop the work.
bool onUiThread() {
    MainMessageLoop* loop = MainMessageLoop::Get();
    return loop != nullptr && loop->RunsTasksOnCurrentThread();
}

std::string lowerBytes(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // std::tolower is undefined for negative values other than EOF, and a char holding a byte
        // above 127 may be negative, hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Reads the input once and writes to a separate string, so the ampersands it adds are not escaped
// a second time.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Without a main context the address is dropped; the callers cancel the navigation in the page
// either way.
void openOutside(const std::string& url) {
    if (MainContext* context = MainContext::Get()) {
        context->OpenExternal(url);
    }
}

}  // namespace

std::string loadErrorPage(const std::string& failedUrl, const std::string& errorText,
                          int errorCode) {
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + escapeHtml(failedUrl) +
           " with error " + escapeHtml(errorText) + " (" + std::to_string(errorCode) +
           ").</h2></body></html>";
}

bool shouldReloadAfterCrash(const std::string& startupUrl, const std::string& currentUrl) {
    if (startupUrl.empty() || startupUrl == "chrome://crash" || currentUrl.empty()) {
        return false;
    }
    return lowerBytes(currentUrl).rfind(lowerBytes(startupUrl), 0) != 0;
}

ClientHandler::ClientHandler(BowserWindowDelegate* delegate, std::string startupUrl)
    : startupUrl_(std::move(startupUrl)),
      resourceManager_(CefResourceManager::Create()),
      delegate_(delegate) {
    // The providers come from the main context, so it must exist before a handler is made;
    // otherwise the manager gets none here.
    if (MainContext* context = MainContext::Get()) {
        context->SetupResourceManager(resourceManager_);
    }
}

ClientHandler::~ClientHandler() = default;

// Off the UI thread the call posts itself and returns before the work has run. `work` must own
// what it captures, which is why the callers capture by value. The delegate is tested when the
// closure runs, not when it is posted, so a detach in between cancels the work. shared_from_this
// needs a handler already held by a shared pointer, so this cannot be used from the constructor.
void ClientHandler::onMainThread(std::function<void(BowserWindowDelegate&)> work) {
    if (!onUiThread()) {
        auto keep = shared_from_this();
        if (MainMessageLoop* loop = MainMessageLoop::Get()) {
            loop->PostClosure([keep, work] { keep->onMainThread(work); });
        }
        return;
    }
    if (delegate_ != nullptr) {
        work(*delegate_);
    }
}

// Called off the UI thread, it returns while the delegate is still attached; the pointer is
// cleared when the posted call runs. Clearing on the UI thread means it cannot fall between the
// null test and the call in onMainThread.
void ClientHandler::DetachDelegate() {
    if (!onUiThread()) {
        auto keep = shared_from_this();
        if (MainMessageLoop* loop = MainMessageLoop::Get()) {
            loop->PostClosure([keep] { keep->DetachDelegate(); });
        }
        return;
    }
    delegate_ = nullptr;
}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams> params,
                                        CefRefPtr<CefMenuModel> model) {
    // The default menu stays only where text is selected or can be edited; a click on a plain
    // image or link leaves it empty.
    if ((params->GetTypeFlags() & (CM_TYPEFLAG_SELECTION | CM_TYPEFLAG_EDITABLE)) == 0) {
        model->Clear();
    }
    // Called directly rather than posted, because changes to the model count only until this
    // callback returns. Coming after the clearing, items the delegate adds survive it.
    if (delegate_ != nullptr) {
        delegate_->OnBeforeContextMenu(model);
    }
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    const std::string& url) {
    // Frames inside the page change address too; only the main frame's address is the window's.
    if (frame && frame->IsMain()) {
        onMainThread([url](BowserWindowDelegate& d) { d.OnSetAddress(url); });
    }
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser>, const std::string& title) {
    onMainThread([title](BowserWindowDelegate& d) { d.OnSetTitle(title); });
}

void ClientHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen) {
    onMainThread([fullscreen](BowserWindowDelegate& d) { d.OnSetFullscreen(fullscreen); });
}

bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t,
                                     const std::string& message, const std::string& source,
                                     int line) {
    // The line's source is the page's script, not this file.
    ::LogMessage(logging::LogLevel::Info, source.c_str(), source.size(), line) << message;
    // False lets the browser go on with its own handling of the message.
    return false;
}

void ClientHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser>,
                                              const std::vector<CefDraggableRegion>& regions) {
    onMainThread([regions](BowserWindowDelegate& d) { d.OnSetDraggableRegions(regions); });
}

void ClientHandler::OnTakeFocus(CefRefPtr<CefBrowser>, bool next) {
    onMainThread([next](BowserWindowDelegate& d) { d.OnTakeFocus(next); });
}

// True cancels the pop-up in every case, also when OpenExternal does not pass the address on: a
// "file:" target opens nowhere.
bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                  const std::string& targetUrl, const std::string&,
                                  cef_window_open_disposition_t, bool) {
    openOutside(targetUrl);
    return true;
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    onMainThread([browser](BowserWindowDelegate& d) { d.OnBrowserCreated(browser); });
}

// The closing is announced before the browser goes on with it; false lets the close proceed.
bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
    NotifyBrowserClosing(browser);
    return false;
}

// Posts itself whole when off the UI thread, since the window manager lookup and the delegate both
// belong there. The closure holds the browser, so its identifier can still be read when it runs.
void ClientHandler::NotifyBrowserClosing(CefRefPtr<CefBrowser> browser) {
    if (!onUiThread()) {
        auto keep = shared_from_this();
        if (MainMessageLoop* loop = MainMessageLoop::Get()) {
            loop->PostClosure([keep, browser] { keep->NotifyBrowserClosing(browser); });
        }
        return;
    }
    LOG_INFO(shutdown) << "ClientHandler::NotifyBrowserClosing";
    if (MainContext* context = MainContext::Get()) {
        if (RootWindowManager* manager = context->GetRootWindowManager()) {
            // The placement is stored before the delegate hears of the closing, so it does not
            // depend on what the delegate does to the window then. A browser the manager has no
            // window for is skipped.
            if (auto window = manager->FindWindowForBrowser(browser->GetIdentifier())) {
                window->SavePlacement();
            }
        }
    }
    if (delegate_ != nullptr) {
        delegate_->OnBrowserClosing(browser);
    }
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    onMainThread([browser](BowserWindowDelegate& d) { d.OnBrowserClosed(browser); });
}

void ClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool canGoBack,
                                         bool canGoForward) {
    onMainThread(
        [=](BowserWindowDelegate& d) { d.OnSetLoadingState(isLoading, canGoBack, canGoForward); });
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                cef_errorcode_t errorCode, const std::string& errorText,
                                const std::string& failedUrl) {
    // ERR_ABORTED reports a load that was cancelled, for example by a newer navigation; an error
    // page would replace what the user moved on to.
    if (errorCode == ERR_ABORTED || !frame) {
        return;
    }
    // The failed address is given as the page's own address, so the error page stands in its
    // place.
    frame->LoadString(loadErrorPage(failedUrl, errorText, errorCode), failedUrl);
}

bool ClientHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     const std::string& targetUrl, cef_window_open_disposition_t,
                                     bool) {
    // True keeps the tab on its page; the address goes outside under the same rule as a pop-up.
    openOutside(targetUrl);
    return true;
}

cef_return_value_t ClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                       CefRefPtr<CefFrame> frame,
                                                       CefRefPtr<CefRequest> request,
                                                       CefRefPtr<CefCallback> callback) {
    // Uses only resourceManager_, which no method here replaces after construction, so no change
    // to the UI thread is needed.
    return resourceManager_->OnBeforeResourceLoad(browser, frame, request, callback);
}

// Reached by the browser's own request path and by the "vantor" scheme factory in MainContext.cpp,
// which looks up the requesting browser's client.
CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
    return resourceManager_->GetResourceHandler(browser, frame, request);
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                              cef_termination_status_t) {
    auto frame = browser->GetMainFrame();
    // A frame without an address counts as no reload, as does an empty startup address.
    if (frame && shouldReloadAfterCrash(startupUrl_, frame->GetURL())) {
        frame->LoadURL(startupUrl_);
    }
}

// False tells the caller that the message was not handled, which is also the answer while the main
// context has no bridge: before Initialize builds it and after Shutdown releases it.
bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                             CefRefPtr<CefProcessMessage> message) {
    MainContext* context = MainContext::Get();
    BrowserBridge* bridge = context != nullptr ? context->GetBrowserBridge() : nullptr;
    return bridge != nullptr && bridge->OnProcessMessageReceived(browser, source, message);
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                   CefRefPtr<CefRequest> request, bool, bool) {
    // The transition type carries flag bits beside its base type, so the history flag is masked
    // out rather than compared. Other navigations, and a call without a request, go ahead.
    if (!request || (request->GetTransitionType() & TT_FORWARD_BACK_FLAG) == 0) {
        return false;
    }
    LOG_INFO(startup) << "Refused a back or forward navigation to " << request->GetURL();
    return true;
}

}  // namespace client
