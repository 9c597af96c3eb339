/*
 * Joins a burst of store writes into one update of the main window's page. A store watcher raises
 * pending_ and posts execute to the UI thread; until that run lowers the flag, further requests
 * add nothing and method answers collect in queued_. The run picks models by comparing change
 * counters with lastSent_, then sends the collected answers. The object must be owned by a
 * shared_ptr before start, since watchers and posted runs reach it through weak_from_this.
 */
#include "launcher/cef_ui/bridge/BrowserSync.h"

#include "common/src/reflection/JsonText.h"
#include "common/src/reflection/Reflection.h"
#include "common/src/utils/logging/Log.h"
#include "launcher/cef_ui/bindings/BridgeMessages.h"
#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/models/PageModels.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

namespace bridge {

CefRefPtr<CefBrowser> mainWindowBrowser() {
    client::MainContext* context = client::MainContext::Get();
    auto* manager = context != nullptr ? context->GetRootWindowManager() : nullptr;
    auto window = manager != nullptr ? manager->GetMainWindow() : nullptr;
    return window ? window->GetBrowser() : nullptr;
}

BrowserSync::BrowserSync(MainBrowser mainBrowser)
    : mainBrowser_(mainBrowser ? std::move(mainBrowser) : MainBrowser(mainWindowBrowser)) {}

void BrowserSync::start() {
    std::weak_ptr<BrowserSync> weak = weak_from_this();
    forEachPageModel([&]<typename T>(std::string_view) {
        subscriptions_.push_back(ModelDataStore<T>::instance().subscribe([weak](const T&) {
            if (auto self = weak.lock()) {
                self->scheduleSync();
            }
        }));
    });
    scheduleSync();
}

void BrowserSync::scheduleSync() {
    {
        std::lock_guard lock(mutex_);
        if (pending_) {
            return;
        }
        pending_ = true;
    }
    // Posted outside the lock: post takes mutex_ itself when the loop refuses the task, and one
    // thread cannot lock a std::mutex twice.
    post(0);
}

// Sets the flag without posting a run; the models go out with the next run, whatever asks for it.
void BrowserSync::requestFullSync() {
    std::lock_guard lock(mutex_);
    fullSyncRequested_ = true;
}

void BrowserSync::post(std::int64_t delayMs) {
    std::weak_ptr<BrowserSync> weak = weak_from_this();
    auto run = [weak] {
        if (auto self = weak.lock()) {
            self->execute();
        }
    };
    bool posted = delayMs > 0 ? CefPostDelayedTask(TID_UI, run, delayMs) : CefPostTask(TID_UI, run);
    if (!posted) {
        // The loop has ended: nothing will run the answers any more.
        std::lock_guard lock(mutex_);
        pending_ = false;
        queued_.clear();
    }
}

void BrowserSync::execute() {
    CefRefPtr<CefBrowser> browser = mainBrowser_();
    if (!browser) {
        // Said once; the run waits for the window without flooding the log.
        if (!waitingReported_) {
            waitingReported_ = true;
            LOG_INFO(messaging) << "Model synchronisation waits for the main window";
        }
        // pending_ stays true across the retries, so later scheduleSync calls post no second run
        // and answers wait in queued_ until a browser exists.
        post(kRetryDelayMs);
        return;
    }
    waitingReported_ = false;
    bool sendAll = false;
    std::vector<Queued> queued;
    {
        std::lock_guard lock(mutex_);
        sendAll = fullSyncRequested_;
        fullSyncRequested_ = false;
        // Lowered before the stores are read, so a write that lands during the run posts another
        // run instead of being lost.
        pending_ = false;
        queued.swap(queued_);
    }
    if (showsLauncherPage(browser)) {
        auto message = CefProcessMessage::Create(kUpdateAppModel);
        auto arguments = message->GetArgumentList();
        std::size_t index = 0;
        std::size_t model = 0;
        forEachPageModel([&]<typename T>(std::string_view name) {
            // Read before the model itself: a write between the two leaves the older counter in
            // lastSent_, so the model is sent once more rather than missed.
            std::uint32_t counter = ModelDataStore<T>::instance().changeCounter();
            // Counted for skipped models too, so a slot stays with its model as long as
            // forEachPageModel keeps its order; lastSent_ has 13 slots.
            std::size_t slot = model++;
            if (!sendAll && counter == lastSent_[slot]) {
                return;
            }
            Json::Value json;
            {
                typename ModelDataStore<T>::Accessor accessor;
                json = reflection::toJson(accessor.read());
            }
            arguments->SetString(index, std::string(name));
            arguments->SetString(index + 1, reflection::writeJsonText(json));
            index += 2;
            lastSent_[slot] = counter;
        });
        browser->SendProcessMessage(PID_RENDERER, message);
    } else {
        // An outside page gets no models; a launcher page gets them all.
        std::lock_guard lock(mutex_);
        fullSyncRequested_ = true;
    }
    for (auto& entry : queued) {
        entry.browser->SendProcessMessage(PID_RENDERER, entry.message);
    }
}

void BrowserSync::sendDependentMessage(CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefProcessMessage> message) {
    std::lock_guard lock(mutex_);
    if (!browser) {
        LOG_ERROR(messaging) << "BrowserSync::sendDependentMessages can't send to a null browser.";
        return;
    }
    if (pending_) {
        queued_.push_back({std::move(browser), std::move(message)});
        return;
    }
    // Sent under the lock, so scheduleSync cannot raise pending_ between the check above and this
    // send.
    browser->SendProcessMessage(PID_RENDERER, std::move(message));
}

}  // namespace bridge
