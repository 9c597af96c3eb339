/*
 * Wraps the browser layer's UI-thread loop and task posting in one object, which registers itself
 * in an atomic pointer so that other threads can find it.
 */
#include "launcher/cef_ui/shell/MainMessageLoop.h"

#include <atomic>

#include "launcher/cef_ui/layer/CefApp.h"
#include "launcher/cef_ui/layer/CefTask.h"

namespace client {
namespace {
std::atomic<MainMessageLoop*> current{nullptr};
}

MainMessageLoop::MainMessageLoop() {
    current = this;
}

MainMessageLoop::~MainMessageLoop() {
    MainMessageLoop* self = this;
    // Clears the pointer only if it still names this object, so another instance's registration
    // survives.
    current.compare_exchange_strong(self, nullptr);
}

MainMessageLoop* MainMessageLoop::Get() {
    return current;
}

bool MainMessageLoop::PostClosure(std::function<void()> closure) {
    return CefPostTask(TID_UI, std::move(closure));
}

int MainMessageLoop::Run() {
    CefRunMessageLoop();
    return 0;
}

bool MainMessageLoop::RunsTasksOnCurrentThread() const {
    return CefCurrentlyOn(TID_UI);
}

}  // namespace client
