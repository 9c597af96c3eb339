/*
 * Window operations first make sure they are on the UI thread: off it they post themselves to the
 * main loop and return, and the posted run does the work. Opening a window loads the placement for
 * its kind, creates and initialises the window with this manager as its delegate, then records it
 * in a set of owning references. Log windows and the main window are marked in addition to that
 * set. When a window reports its destruction, the records are undone, a log feed is detached from
 * the game session, and the all-windows-gone callback runs once the set is empty.
 */
#include "launcher/cef_ui/shell/RootWindowManager.h"

#include <sstream>
#include <thread>

#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/shell/LogWindow.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/MainMessageLoop.h"
#include "launcher/cef_ui/shell/PlacementStore.h"
#include "launcher/cef_ui/shell/RootWindowGtk.h"
#include "launcher/cef_ui/shell/UiThreadCall.h"

namespace client {

namespace {

constexpr const char* kNoGameToAttach =
    "Failed to AttachLogConsumer because we failed to GetGameController.";
constexpr const char* kNoGameToDetach =
    "Failed to DetachLogConsumer because we failed to GetJavaGameController.";

// False also when no main loop exists, so callers then take the posting path.
bool onUiThread() {
    MainMessageLoop* loop = MainMessageLoop::Get();
    return loop != nullptr && loop->RunsTasksOnCurrentThread();
}

// A hash of the thread id: it serves to compare log lines and is not the system's thread number.
std::string threadNumber() {
    std::ostringstream out;
    out << std::hash<std::thread::id>()(std::this_thread::get_id());
    return out.str();
}

class ClientRequestContextHandler final : public CefRequestContextHandler {};

}  // namespace

RootWindowManager::RootWindowManager(std::int32_t launcherType) : launcherType_(launcherType) {}

// The flag is cleared before anything else, so a posted task that still finds it drops its work
// instead of using a manager being torn down.
RootWindowManager::~RootWindowManager() {
    *alive_ = false;
    // Dropped before the windows, so that one reporting its end during the teardown cannot run the
    // callback.
    allWindowsGone_ = nullptr;
    sharedRequestContext_.reset();
    allWindows_.clear();
    logWindows_.clear();
    mainWindow_.reset();
}

std::string RootWindowManager::mainWindowAddress(std::int32_t launcherType) {
    switch (launcherType) {
        case 0:
            return "vantor://java-launcher/index.html";
        case 1:
            return "vantor://quellmar-launcher/index.html";
        case 2:
            return "vantor://launcher/index.html";
        default:
            return {};
    }
}

// Answers true when the caller may go on at once. On false the caller must return: the work has
// been posted, or dropped when there is no loop. Callers pass a lambda that calls the same method
// again, which gets true on its second run.
bool RootWindowManager::onUiThreadOrPost(std::function<void()> work, bool log) {
    if (onUiThread()) {
        return true;
    }
    if (log) {
        LOG_DEBUG(startup) << "Not on main thread: " << threadNumber();
    }
    // Held weakly, so a queued task does not prolong the flag's life; an expired flag and a false
    // one both mean the manager is gone.
    std::weak_ptr<bool> alive = alive_;
    if (MainMessageLoop* loop = MainMessageLoop::Get()) {
        loop->PostClosure([alive, work] {
            auto living = alive.lock();
            if (living && *living) {
                work();
            }
        });
    }
    return false;
}

void RootWindowManager::CreateMainWindow() {
    if (!onUiThreadOrPost([this] { CreateMainWindow(); }, true)) {
        return;
    }
    // One main window at most: a second call shows the existing one. The reference is reset in
    // OnRootWindowDestroyed, after which a new window can be opened.
    if (mainWindow_) {
        mainWindow_->Show(0);
        return;
    }
    WindowPlacement placement = LoadWindowPlacement(WindowKind::Main, launcherType_);
    mainWindow_ = OpenRootWindow(placement, mainWindowAddress(launcherType_));
    LOG_INFO(startup) << "Main window has been opened: " << mainWindow_.get();
}

void RootWindowManager::CreateLogWindow(std::uint32_t instanceId) {
    if (!onUiThreadOrPost([this, instanceId] { CreateLogWindow(instanceId); }, true)) {
        return;
    }
    std::string address = "vantor://log/index.html?token=" + std::to_string(instanceId);
    WindowPlacement placement = LoadWindowPlacement(WindowKind::Log, launcherType_);
    RootWindowRef window = OpenRootWindow(placement, address);
    // The null entry only marks the window as a log window; its feed arrives when the page
    // registers its listener.
    logWindows_[window.get()] = nullptr;
    LOG_INFO(startup) << "A log window has been opened: " << window.get() << " for instanceId "
                      << instanceId;
}

void RootWindowManager::CloseMainWindow() {
    if (!onUiThreadOrPost([this] { CloseMainWindow(); }, true)) {
        return;
    }
    if (mainWindow_) {
        // The reference stays until the window reports its destruction, since an unforced close
        // need not finish here.
        mainWindow_->Close(false);
    }
}

void RootWindowManager::CloseAllWindows(bool force) {
    if (!onUiThreadOrPost([this, force] { CloseAllWindows(force); }, false)) {
        return;
    }
    // Closing may destroy windows at once and change the set.
    std::vector<RootWindowRef> windows(allWindows_.begin(), allWindows_.end());
    for (const auto& window : windows) {
        window->Close(force);
    }
}

RootWindowRef RootWindowManager::CreateXalLoginWindow(const std::string& address,
                                                      BeforeLoad beforeLoad) {
    // The caller needs the window itself, so this waits through callOnUiThread instead of posting
    // and returning, and has to make the alive check on its own.
    std::weak_ptr<bool> alive = alive_;
    return callOnUiThread<RootWindowRef>([this, alive, address, beforeLoad]() -> RootWindowRef {
        auto living = alive.lock();
        if (!living || !*living) {
            return nullptr;
        }
        WindowPlacement placement = LoadWindowPlacement(WindowKind::XalLogin, launcherType_);
        return OpenRootWindow(placement, address, beforeLoad);
    });
}

void RootWindowManager::RegisterGameInstanceLogListener(CefRefPtr<CefBrowser> browser,
                                                        int listenerId) {
    if (!onUiThreadOrPost(
            [this, browser, listenerId] { RegisterGameInstanceLogListener(browser, listenerId); },
            true)) {
        return;
    }
    RootWindowRef window = browser ? FindWindowForBrowser(browser->GetIdentifier()) : nullptr;
    GameSession* games = nullptr;
    // For launcher types 0 and 2 a missing session ends the registration before any feed is made.
    // Type 1 gets a feed that is attached to no session.
    if (feedsJavaGames()) {
        games = gameSession();
        if (games == nullptr) {
            LOG_BREADCRUMB(Error, startup) << kNoGameToAttach;
            REPORT_EVENT(Error) << kNoGameToAttach;
            return;
        }
    }
    auto entry = logWindows_.find(window.get());
    if (!window || entry == logWindows_.end()) {
        return;
    }
    auto feed = std::make_shared<LogWindow>(browser, listenerId);
    entry->second = feed;
    if (games != nullptr) {
        // The page's listener id doubles as the game instance id here.
        games->AttachLogConsumer(static_cast<std::uint32_t>(listenerId), feed);
    }
}

GameSession* RootWindowManager::gameSession() {
    MainContext* context = MainContext::Get();
    return context != nullptr ? context->GetGameController() : nullptr;
}

RootWindowRef RootWindowManager::OpenRootWindow(const WindowPlacement& placement,
                                                const std::string& address,
                                                const BeforeLoad& beforeLoad) {
    CefBrowserSettings settings;
    auto window = RootWindowGtk::Create(launcherType_);
    // Must come before Init, which receives the address to load.
    if (beforeLoad) {
        beforeLoad(window);
    }
    window->Init(this, true, placement, settings, address);
    TrackWindow(window);
    return window;
}

void RootWindowManager::TrackWindow(RootWindowRef window) {
    if (!onUiThreadOrPost([this, window] { TrackWindow(window); }, false)) {
        return;
    }
    allWindows_.insert(window);
}

// The log map holds raw pointers, so the owning references are picked from the set of all windows.
std::vector<RootWindowRef> RootWindowManager::GetLogWindows() const {
    std::vector<RootWindowRef> windows;
    for (const auto& window : allWindows_) {
        if (logWindows_.count(window.get()) != 0) {
            windows.push_back(window);
        }
    }
    return windows;
}

RootWindowRef RootWindowManager::FindWindowForBrowser(int browserIdentifier) const {
    for (const auto& window : allWindows_) {
        // A window may have no browser, and is then passed over.
        CefRefPtr<CefBrowser> browser = window->GetBrowser();
        if (browser && browser->GetIdentifier() == browserIdentifier) {
            return window;
        }
    }
    return nullptr;
}

void RootWindowManager::SetAllWindowsGoneCallback(std::function<void()> callback) {
    allWindowsGone_ = std::move(callback);
}

namespace {

// Adapts a plain function to the completion interface of the cookie manager.
class CookiesDeleted final : public CefCompletionCallback {
public:
    explicit CookiesDeleted(std::function<void()> done) : done_(std::move(done)) {}
    void OnComplete() override {
        if (done_) {
            done_();
        }
    }

private:
    std::function<void()> done_;
};

}  // namespace

bool RootWindowManager::DeleteAllCookies(std::function<void()> done) {
    LOG_DEBUG(startup) << "Deleting all cookies from global DefaultCookieManager";
    auto manager = CefRequestContext::GetGlobalContext()->GetDefaultCookieManager(nullptr);
    // On this path the callback is never called; the caller learns of it only from the false
    // answer.
    if (!manager) {
        return false;
    }
    CefRefPtr<CefCompletionCallback> completion;
    if (done) {
        completion = std::make_shared<CookiesDeleted>(std::move(done));
    }
    return manager->DeleteCookies("", "", completion);
}

CefRefPtr<CefRequestContext> RootWindowManager::GetRequestContext(RootWindow*) {
    // Created on first use and then given to every window, whichever asks. It is built on the
    // global context, whose cookie manager DeleteAllCookies uses.
    if (!sharedRequestContext_) {
        sharedRequestContext_ = CefRequestContext::CreateContext(
            CefRequestContext::GetGlobalContext(), std::make_shared<ClientRequestContextHandler>());
    }
    return sharedRequestContext_;
}

// An exit request from one window closes them all, without force.
void RootWindowManager::OnExit(RootWindow*) {
    CloseAllWindows(false);
}

void RootWindowManager::OnRootWindowDestroyed(RootWindow* window) {
    // Keeps the window alive to the end of this method, although the references in the set and in
    // the main window field are released on the way.
    RootWindowRef held;
    for (const auto& tracked : allWindows_) {
        if (tracked.get() == window) {
            held = tracked;
            break;
        }
    }
    if (!held) {
        LOG_BREADCRUMB(Error, startup) << "An untracked window has been closed: " << window;
        REPORT_EVENT(Error) << "An untracked window was been closed";
        return;
    }
    allWindows_.erase(held);
    auto log = logWindows_.find(window);
    if (log != logWindows_.end()) {
        LOG_INFO(startup) << "A log window has been closed: " << window;
        // The feed is null when the page never registered, and then there is nothing to detach.
        if (log->second && feedsJavaGames()) {
            if (GameSession* games = gameSession()) {
                games->DetachLogConsumer(log->second);
            } else {
                LOG_BREADCRUMB(Error, startup) << kNoGameToDetach;
                REPORT_EVENT(Error) << kNoGameToDetach;
            }
        }
        logWindows_.erase(log);
    } else if (mainWindow_.get() == window) {
        LOG_INFO(startup) << "Main window has been closed: " << window;
        mainWindow_.reset();
    } else {
        LOG_INFO(startup) << "A window has been closed: " << window;
    }
    // Checked after all records are updated, so HasNoWindows already answers true inside the
    // callback.
    if (allWindows_.empty()) {
        LOG_INFO(startup) << "All windows are gone.";
        if (allWindowsGone_) {
            LOG_INFO(startup) << "Checking if we can close the application...";
            allWindowsGone_();
        }
    }
}

}  // namespace client
