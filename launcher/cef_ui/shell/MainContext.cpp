/*
 * Builds, connects and takes down what the main process shares: window manager, page bridge,
 * packaged pages and game session. Initialize starts the browser layer, creates these objects and
 * gives the controller callbacks that reach them. Free functions and posted closures find the
 * context through one global pointer. CheckShutdown ends the message loop once no window is left
 * and no game session is busy. Shutdown then cuts the controller off before releasing the objects
 * its callbacks use, and stops the browser layer after them.
 */
#include "launcher/cef_ui/shell/MainContext.h"

#include <glib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <future>

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/layer/CefScheme.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/shell/ClientHandler.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"
#include "launcher/cef_ui/shell/UiThreadCall.h"
#include "launcher/cef_ui/shell/XalBrowserDelegate.h"

#ifndef VANTOR_WEB_DOMAIN_MAKER
// Each of the three domains can be set by the build separately; these values apply only where it
// sets none.
#define VANTOR_WEB_DOMAIN_MAKER "vantor.example"
#endif
#ifndef VANTOR_WEB_DOMAIN_FAMILY
#define VANTOR_WEB_DOMAIN_FAMILY "tarvelund.example"
#endif
#ifndef VANTOR_WEB_DOMAIN_STUDIO
#define VANTOR_WEB_DOMAIN_STUDIO "vantor-studios.example"
#endif

namespace client {
namespace {

// Does not own the context. Atomic because Get is called from more than one thread.
std::atomic<MainContext*> instance{nullptr};

// Every "vantor" request is answered by the requesting browser's own client.
class VantorSchemeHandlerFactory final : public CefSchemeHandlerFactory {
public:
    CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         const std::string&,
                                         CefRefPtr<CefRequest> request) override {
        if (!browser) {
            return nullptr;
        }
        // Goes from browser to host, client and request handler; a missing step gives null,
        // meaning no handler for the request.
        auto client = browser->GetHost()->GetClient();
        auto handler = client ? client->GetRequestHandler() : nullptr;
        return handler ? handler->GetResourceHandler(browser, frame, request) : nullptr;
    }
};

// An unknown type gives an empty origin, for which Initialize adds no cross-origin entries.
std::string pageOrigin(std::int32_t launcherType) {
    switch (launcherType) {
        case 0:
            return "vantor://java-launcher";
        case 1:
            return "vantor://quellmar-launcher";
        case 2:
            return "vantor://launcher";
        default:
            return {};
    }
}

bool isWebAddress(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "http" || scheme == "https";
}

// Sign-out asks from XAL's worker: the browser's cookies are deleted on the
// UI thread and the caller waits until they are gone (within a bound, so that
// an exit in between cannot hold it). From the UI thread itself the deletion
// is only started.
void deleteAllCookiesAndWait() {
    // Shared with the deletion callback, which may run after the wait below has timed out and this
    // function has returned; the promise must still exist then.
    auto deleted = std::make_shared<std::promise<void>>();
    std::future<void> gone = deleted->get_future();
    const bool started = callOnUiThread<bool>([deleted] {
        MainContext* context = MainContext::Get();
        RootWindowManager* manager = context != nullptr ? context->GetRootWindowManager() : nullptr;
        return manager != nullptr && manager->DeleteAllCookies([deleted] { deleted->set_value(); });
    });
    MainMessageLoop* loop = MainMessageLoop::Get();
    // On the UI thread a wait would block the loop itself. When nothing was started, no callback
    // would ever fulfil the promise, so waiting would only use up the five seconds.
    if (!started || (loop != nullptr && loop->RunsTasksOnCurrentThread())) {
        return;
    }
    if (gone.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        LOG_WARNING(xboxlive) << "The browser's cookies were not deleted in time";
    }
}

}  // namespace

AllowedWebDomains defaultAllowedWebDomains() {
    return {VANTOR_WEB_DOMAIN_MAKER, VANTOR_WEB_DOMAIN_FAMILY, VANTOR_WEB_DOMAIN_STUDIO};
}

void openWithDesktop(const std::string& url) {
    // The address is one argument of its own and no shell is involved, so characters such as "&"
    // or ";" in it have no special meaning.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* error = nullptr;
    // Returns once the program has been started; only a failure to start is reported, not what
    // xdg-open does with the address.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &error)) {
        LOG_WARNING(startup) << "Could not open the address in the desktop's browser: "
                             << (error != nullptr ? error->message : "");
        g_clear_error(&error);
    }
}

MainContext::MainContext(std::shared_ptr<ShellController> controller,
                         vantor::filesystem::base_filesystem& fs, ExternalOpener opener)
    : fs_(fs),
      controller_(std::move(controller)),
      opener_(opener ? std::move(opener) : ExternalOpener(openWithDesktop)) {
    instance = this;
}

MainContext::~MainContext() {
    MainContext* self = this;
    // Clears the global pointer only if it still names this object, so the registration of a
    // context made later is left alone.
    instance.compare_exchange_strong(self, nullptr);
    // For a context destroyed without Shutdown: the controller is disconnected and its work
    // stopped before the objects its callbacks reach go away.
    if (controller_ && !shutDown_) {
        controller_->disconnectShell();
        controller_->stopWork();
    }
    bridge_.reset();
    uiProvider_.reset();
    rootWindowManager_.reset();
    gameSession_.reset();
    controller_.reset();
}

MainContext* MainContext::Get() {
    return instance;
}

// On failure of the browser layer it returns false with no windows, bridge or callbacks set up.
// The caller must keep the context alive while the callbacks can run, as several capture `this`.
bool MainContext::Initialize(const CefMainArgs& args, const CefSettings& settings,
                             CefRefPtr<CefApp> application, void* sandboxInfo) {
    if (!CefInitialize(args, settings, application, sandboxInfo)) {
        return false;
    }
    std::int32_t launcherType = controller_->launcherType();
    std::string origin = pageOrigin(launcherType);
    // Lets the launcher's pages fetch from these targets although their origin differs; the last
    // argument, true, includes the targets' subdomains.
    if (!origin.empty()) {
        // Plain http is not allowed: only the secure sites.
        CefAddCrossOriginWhitelistEntry(origin, "vantor", "versions", true);
        CefAddCrossOriginWhitelistEntry(origin, "https", domains_.maker, true);
        CefAddCrossOriginWhitelistEntry(origin, "https", domains_.family, true);
        CefAddCrossOriginWhitelistEntry(origin, "https", domains_.studio, true);
    }
    CefRegisterSchemeHandlerFactory("vantor", "", std::make_shared<VantorSchemeHandlerFactory>());

    rootWindowManager_ = std::make_unique<RootWindowManager>(launcherType);
    bridge_ = controller_->createBrowserBridge();
    // CheckShutdown has two triggers, this one and the game session's below, because either the
    // last window or the game may be the last to end.
    rootWindowManager_->SetAllWindowsGoneCallback([this] { CheckShutdown(); });

    uiProvider_ = PackagedUiProvider::create("vantor://", fs_);
    // This provider is in no resource manager, so nothing else would load it.
    uiProvider_->preload();

    // For other types gameSession_ stays null, and CheckShutdown then goes by the windows alone.
    if (launcherType == 0 || launcherType == 2) {
        gameSession_ = controller_->createGameSession(fs_);
        if (gameSession_) {
            gameSession_->setShutdownCheckCallback([this] { CheckShutdown(); });
            // A raw pointer goes into the callback, so the window manager must outlive the
            // session's use of it.
            RootWindowManager* manager = rootWindowManager_.get();
            gameSession_->setShowMainWindowCallback([manager] { manager->CreateMainWindow(); });
        }
    }
    // Gives the error as text, or no value when the file was copied. The provider is looked up at
    // each call, so a call after its release gets an error text instead of a dangling pointer.
    controller_->setExtractFileCallback(
        [this](const std::string& entry,
               const vantor::filesystem::path& target) -> std::optional<std::string> {
            UIProvider* provider = uiProvider_.get();
            if (provider == nullptr) {
                return std::string("UI isn't available yet.");
            }
            if (auto error = provider->copyFile(entry, target)) {
                return error->toString();
            }
            return std::nullopt;
        });
    controller_->setShowLogCallback([this](std::uint32_t instanceId) {
        if (RootWindowManager* manager = rootWindowManager_.get()) {
            manager->CreateLogWindow(instanceId);
        }
    });
    controller_->setCloseMainWindowCallback([this] {
        if (RootWindowManager* manager = rootWindowManager_.get()) {
            manager->CloseMainWindow();
        }
    });
    controller_->setXalWebViewFactory(
        [](const std::string& startUrl) { return createXalWebView(startUrl); });
    controller_->setClearCookiesCallback([] { deleteAllCookiesAndWait(); });
    // Comes after the web view factory and the cookie callback are set, so a sign-in started here
    // finds both in place.
    controller_->startInitialXalSignIn();
    // Set before the controller is told, so code run by onUiInitialized already sees the context
    // as initialized.
    initialized_ = true;
    controller_->onUiInitialized();
    return true;
}

void MainContext::CheckShutdown() {
    MainMessageLoop* loop = MainMessageLoop::Get();
    if (loop != nullptr && !loop->RunsTasksOnCurrentThread()) {
        // The closure looks the context up again instead of capturing `this`, since the context
        // may be gone by the time it runs.
        loop->PostClosure([] {
            if (MainContext* context = MainContext::Get()) {
                context->CheckShutdown();
            }
        });
        return;
    }
    // An open window keeps the launcher running whatever the game does. Without windows, a busy
    // session keeps the process alive out of sight; only when both are done does the loop end.
    if (rootWindowManager_ && !rootWindowManager_->HasNoWindows()) {
        LOG_INFO(startup) << "Showing launcher!";
        return;
    }
    if (gameSession_ && !gameSession_->isIdle()) {
        LOG_INFO(startup) << "Hiding launcher!";
        return;
    }
    LOG_INFO(shutdown) << "Shutting down!";
    CefQuitMessageLoop();
}

void MainContext::SetupResourceManager(CefRefPtr<CefResourceManager> manager) {
    // Each client's manager gets a provider of its own. Providers are asked in ascending order, so
    // one added with a number below 50 would be asked first.
    manager->AddProvider(PackagedUiProvider::create("vantor://", fs_), 50, "local_launcher_ui");
}

// True even when the address was refused or there is no opener, so the result does not tell
// whether anything was opened.
bool MainContext::OpenExternal(const std::string& url) {
    if (isWebAddress(url) && opener_) {
        opener_(url);
    }
    return true;
}

void MainContext::Shutdown() {
    if (controller_) {
        LOG_INFO(shutdown) << "Disconnecting the controller from the shell";
        // The controller is disconnected and its work stopped first, so that it no longer calls
        // into the objects released below.
        controller_->disconnectShell();
        controller_->stopWork();
    }
    bridge_.reset();
    // The session goes before the window manager, whose raw pointer its show-window callback
    // holds.
    gameSession_.reset();
    uiProvider_.reset();
    rootWindowManager_.reset();
    controller_.reset();
    // CEF has to be shut down after the browser objects held here are released, so this follows
    // the resets.
    CefShutdown();
    // Tells the destructor that the controller has already been disconnected and stopped.
    shutDown_ = true;
}

}  // namespace client
