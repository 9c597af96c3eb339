#pragma once
// Carries model changes to the main window's launcher page: every finished
// write of a page model's store asks for one synchronisation; the run, on the
// UI thread, puts every model whose change counter moved into one
// "update_app_model" and sends it to the main window's browser. Method
// answers handed over while a run is pending go out after it, each to the
// browser it was meant for, so a page sees a method's model changes before
// its promise settles.
//
// Threads: scheduleSync, requestFullSync and sendDependentMessage from any
// thread (store watchers call scheduleSync under their store's lock; the
// sync lock is never held while a store is read); the run on the UI thread.
// Shared: posted runs hold a weak reference.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "launcher/cef_ui/bridge/DependentMessageSender.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace bridge {

class BrowserSync final : public DependentMessageSender,
                          public std::enable_shared_from_this<BrowserSync> {
public:
    // The browser that receives updates; none while there is no main window
    // (or no main context). UI thread.
    using MainBrowser = std::function<CefRefPtr<CefBrowser>()>;

    explicit BrowserSync(MainBrowser mainBrowser = {});

    // Watches the page models' stores and asks for the first run.
    void start();

    void scheduleSync();
    void requestFullSync();
    void sendDependentMessage(CefRefPtr<CefBrowser> browser,
                              CefRefPtr<CefProcessMessage> message) override;

    static constexpr std::int64_t kRetryDelayMs = 30;

private:
    struct Queued {
        CefRefPtr<CefBrowser> browser;
        CefRefPtr<CefProcessMessage> message;
    };
    void execute();
    void post(std::int64_t delayMs);

    MainBrowser mainBrowser_;
    std::mutex mutex_;
    bool pending_ = false;
    bool fullSyncRequested_ = false;
    std::vector<Queued> queued_;
    // UI thread only.
    std::array<std::uint32_t, 13> lastSent_{};
    bool waitingReported_ = false;
    std::vector<Subscription> subscriptions_;
};

// The main context's main window browser, when both exist.
CefRefPtr<CefBrowser> mainWindowBrowser();

}  // namespace bridge
