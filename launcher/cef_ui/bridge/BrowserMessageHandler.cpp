/*
 * Receives a page's process messages in the browser process and sorts them by name into method
 * calls, log lines, file dialogs and log listeners. Method calls, dialogs and listeners are served
 * only if the browser's main frame shows a launcher page when the message is handled. Method
 * answers go back through the current sender under the page's call id, at once for a synchronous
 * method and from the controller's task runner for an asynchronous one. Dialog answers go through
 * a callback object instead.
 */
#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/logging/Log.h"
#include "common/src/utils/logging/LogDestinations.h"
#include "common/src/utils/logging/SentryLogSites.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bindings/LauncherPage.h"
#include "launcher/cef_ui/bridge/RunFileDialogCallback.h"

namespace bridge {
namespace {

// Creates the folder a dialog starts in (the path itself for a folder
// dialog, else the path without its file name); failure is logged only.
void ensureDialogFolder(vantor::filesystem::base_filesystem& fs, const std::string& text,
                        int mode) {
    auto path = vantor::filesystem::path::from_native(text);
    if (mode != FILE_DIALOG_OPEN_FOLDER) {
        path = path.parent_path();
    }
    if (path.empty()) {
        return;
    }
    std::error_code ec;
    // A false result alone is no failure, since the folder may already have been there; the error
    // code decides.
    if (!fs.create_directories(path, ec) && ec) {
        LOG_BREADCRUMB(Error, file) << "Couldn't create directory " << path << ": " << ec.message();
        REPORT_EVENT(Error) << "Couldn't create directory";
    }
}

}  // namespace

// A missing browser or main frame counts as a page that is not the launcher's.
bool showsLauncherPage(const CefRefPtr<CefBrowser>& browser) {
    auto frame = browser ? browser->GetMainFrame() : nullptr;
    return frame && isLauncherPageAddress(frame->GetURL());
}

// The sender and the file system get defaults here, so they are used below without null checks.
// The controller, the file dialogs and the log listener function may stay unset and are tested
// before use.
BrowserMessageHandler::BrowserMessageHandler(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.sender) {
        parts_.sender = std::make_shared<DirectMessageSender>();
    }
    if (parts_.fs == nullptr) {
        parts_.fs = &vantor::filesystem::default_filesystem();
    }
}

void BrowserMessageHandler::setSender(std::shared_ptr<DependentMessageSender> sender) {
    std::lock_guard lock(senderMutex_);
    parts_.sender = sender ? std::move(sender) : std::make_shared<DirectMessageSender>();
}

// Returns a shared copy, so a sender replaced by setSender during a send stays alive until that
// send is finished.
std::shared_ptr<DependentMessageSender> BrowserMessageHandler::sender() {
    std::lock_guard lock(senderMutex_);
    return parts_.sender;
}

void BrowserMessageHandler::addRendererExtraInfo(CefListValue& extraInfo) {
    InterfaceMethods methods;
    if (parts_.controller) {
        methods = parts_.controller->describeMethods();
    }
    // Without a controller an empty list still fills the slot, which decodes to an empty table and
    // not to none.
    extraInfo.SetList(0, encodeInterfaceMethods(methods));
}

bool BrowserMessageHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                     CefRefPtr<CefProcessMessage> message) {
    if (!message) {
        return false;
    }
    const std::string& name = message->GetName();
    const CefListValue& arguments = *message->GetArgumentList();
    if (name == kRunMethod) {
        runMethod(browser, arguments);
        return true;
    }
    if (name == kLog) {
        // The renderer knows nothing of this process's sensitive texts.
        std::string line = arguments.GetString(0);
        if (sentry::ReportReceiver* receiver = sentry::connectedReportReceiver()) {
            line = receiver->scrub(line);
        }
        logging::writeForwardedLine(line);
        return false;
    }
    if (name == kOpenFileDialog) {
        openFileDialog(browser, arguments);
        return true;
    }
    if (name == kRegisterLogListener) {
        registerLogListener(browser, arguments);
        return true;
    }
    return false;
}

void BrowserMessageHandler::runMethod(CefRefPtr<CefBrowser> browser,
                                      const CefListValue& arguments) {
    if (!parts_.controller) {
        LOG_ERROR(messaging) << "Failed to GetControllerInterface.";
        return;
    }
    std::string name = arguments.GetString(0);
    int callId = arguments.GetInt(1);
    if (!showsLauncherPage(browser)) {
        LOG_WARNING(messaging) << "Refused method " << name
                               << " from a page that is not the launcher's";
        // Refused calls and unknown names are answered as failures under the same call id, so that
        // the page's Promise is rejected and does not stay pending.
        sendMethodResult(browser, callId,
                         ControllerInterface::TextResult::failure(kRefusedPageText));
        return;
    }
    const ControllerInterface::Entry* entry = parts_.controller->findMethod(name);
    if (entry == nullptr) {
        LOG_WARNING(messaging) << "Unknown method " << name;
        sendMethodResult(browser, callId,
                         ControllerInterface::TextResult::failure(kUnknownMethodText));
        return;
    }
    // The third argument is read only for a method that takes parameters; otherwise a text sent
    // there is ignored.
    std::string parameters = entry->hasParams() ? arguments.GetString(2) : std::string();
    if (!entry->isAsync()) {
        sendMethodResult(browser, callId, parts_.controller->runSyncMethod(name, parameters));
        return;
    }
    // The reply keeps the handler alive until it has run. shared_from_this requires the handler to
    // be owned by a shared pointer.
    auto self = shared_from_this();
    // The reply waits on the controller's task runner, so teardown waits for
    // it; a runner that refuses the wait leaves nothing to answer with.
    parts_.controller->replyWhenReady(
        parts_.controller->runAsyncMethod(name, parameters),
        [self, browser, callId](ControllerInterface::TextResult result) {
            self->sendMethodResult(browser, callId, result);
        });
}

void BrowserMessageHandler::sendMethodResult(CefRefPtr<CefBrowser> browser, int callId,
                                             const ControllerInterface::TextResult& result) {
    auto message = CefProcessMessage::Create(kMethodResult);
    auto arguments = message->GetArgumentList();
    arguments->SetInt(0, callId);
    arguments->SetBool(1, !result.failed());
    // A success without a value is sent as an empty text, which the page's wrapper resolves as
    // undefined.
    arguments->SetString(2, result.failed() ? *result.error() : result.value().value_or(""));
    sender()->sendDependentMessage(std::move(browser), std::move(message));
}

void BrowserMessageHandler::openFileDialog(CefRefPtr<CefBrowser> browser,
                                           const CefListValue& arguments) {
    // The arguments by position are mode, title, default path, list of filters, selected filter
    // and the callback's read flag. A missing filter list leaves the filters empty.
    FileDialogRequest request;
    request.mode = arguments.GetInt(0);
    request.title = arguments.GetString(1);
    request.defaultPath = arguments.GetString(2);
    if (auto filters = arguments.GetList(3)) {
        for (std::size_t i = 0; i < filters->GetSize(); ++i) {
            request.acceptFilters.push_back(filters->GetString(i));
        }
    }
    request.selectedFilter = arguments.GetInt(4);
    bool readFile = arguments.GetBool(5);
    // Made before the page is checked, because a refusal is answered through it too.
    auto callback = std::make_shared<RunFileDialogCallback>(browser, readFile, *parts_.fs);
    if (!showsLauncherPage(browser) || !parts_.fileDialogs) {
        if (parts_.fileDialogs) {
            LOG_WARNING(messaging) << "Refused a file dialog to a page that is not the launcher's";
        }
        // Answered as a cancelled dialog.
        callback->OnFileDialogDismissed(request.selectedFilter, {});
        return;
    }
    // Reached only for a launcher page with dialogs at hand, so a refused request creates no
    // folder.
    if (!request.defaultPath.empty()) {
        ensureDialogFolder(*parts_.fs, request.defaultPath, request.mode);
    }
    parts_.fileDialogs->run(browser, request, callback);
}

void BrowserMessageHandler::registerLogListener(CefRefPtr<CefBrowser> browser,
                                                const CefListValue& arguments) {
    int id = arguments.GetInt(0);
    // A refusal is only logged; nothing is sent back to the page.
    if (!showsLauncherPage(browser)) {
        LOG_WARNING(game) << "Refused a log listener to a page that is not the launcher's";
        return;
    }
    LOG_INFO(game) << "Register game instance log listener using token:  " << id;
    if (parts_.registerLogListener) {
        parts_.registerLogListener(browser, id);
    }
}

}  // namespace bridge
