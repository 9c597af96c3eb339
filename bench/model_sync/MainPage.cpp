/*
 * Reaches the main window from another thread by posting tasks to CEF's UI thread. An evaluation
 * looks up the browser there, starts the script, and has its callback fill an Answer, on whose
 * condition variable the caller sleeps. Closing the windows is only posted: the call returns
 * without waiting for it.
 */
#include "bench/model_sync/MainPage.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "launcher/cef_ui/layer/CefBrowserExtras.h"
#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/shell/MainContext.h"
#include "launcher/cef_ui/shell/RootWindowManager.h"

namespace model_sync_bench {
namespace {

// Shared by the waiting thread and the UI thread's callback, which may come
// after the wait gave up.
struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::string> value;
    bool finished = false;

    void finish(std::optional<std::string> result) {
        std::lock_guard lock(mutex);
        value = std::move(result);
        finished = true;
        done.notify_all();
    }
};

// UI thread.
CefRefPtr<CefBrowser> mainBrowser() {
    client::MainContext* context = client::MainContext::Get();
    client::RootWindowManager* manager =
        context != nullptr ? context->GetRootWindowManager() : nullptr;
    auto window = manager != nullptr ? manager->GetMainWindow() : nullptr;
    return window ? window->GetBrowser() : nullptr;
}

}  // namespace

std::optional<std::string> evaluateInMainPage(const std::string& script,
                                              std::chrono::milliseconds wait) {
    // The task and the script's callback each copy this pointer, so the Answer lives until the
    // last of them and the caller lets go.
    auto answer = std::make_shared<Answer>();
    const bool posted = CefPostTask(TID_UI, [answer, script] {
        CefRefPtr<CefBrowser> browser = mainBrowser();
        if (!browser) {
            // Answering with none here ends the caller's wait at once instead of letting it run to
            // its limit.
            answer->finish(std::nullopt);
            return;
        }
        cef_layer::evaluateScript(browser, script, [answer](bool ok, const std::string& value) {
            answer->finish(ok ? std::optional<std::string>(value) : std::nullopt);
        });
    });
    if (!posted) {
        return std::nullopt;
    }
    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer that came before this wait began. After a timeout the value
    // is still empty, as finish() sets it and the flag under one lock.
    answer->done.wait_for(lock, wait, [&] { return answer->finished; });
    return answer->value;
}

bool closeAllWindows() {
    return CefPostTask(TID_UI, [] {
        client::MainContext* context = client::MainContext::Get();
        if (context != nullptr && context->GetRootWindowManager() != nullptr) {
            context->GetRootWindowManager()->CloseAllWindows(false);
        }
    });
}

}  // namespace model_sync_bench
