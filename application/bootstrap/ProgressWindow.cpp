/*
 * Keeps the process's current window in one atomic pointer, set by the constructor and cleared by
 * close() or the destructor, so any thread can read it.
 */
#include "application/bootstrap/ProgressWindow.h"

#include <atomic>

namespace bootstrap {
namespace {

std::atomic<ProgressWindow*> current{nullptr};

}  // namespace

ProgressWindow::ProgressWindow() {
    current.store(this);
}

ProgressWindow::~ProgressWindow() {
    // Clears the pointer only if it still names this window: when B was made after A, destroying A
    // leaves B current.
    ProgressWindow* self = this;
    current.compare_exchange_strong(self, nullptr);
}

void ProgressWindow::close() {
    ProgressWindow* self = this;
    current.compare_exchange_strong(self, nullptr);
    closeWindow();
}

ProgressWindow* currentProgressWindow() {
    return current.load();
}

void applyProgress(ProgressWindow& window, double percent) {
    if (percent < 0) {
        window.setIndeterminate(true);
    } else {
        // Must come first, since setProgress is ignored while indeterminate.
        window.setIndeterminate(false);
        window.setProgress(percent);
    }
}

}  // namespace bootstrap
