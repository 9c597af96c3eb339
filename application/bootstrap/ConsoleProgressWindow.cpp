/*
 * Prints progress as plain lines on standard error, with flags under one lock deciding what is
 * still printed. Text lines appear even before the window is shown, percentages only after;
 * closing silences both.
 */
#include "application/bootstrap/ConsoleProgressWindow.h"

#include <cstdio>

namespace bootstrap {

void ConsoleProgressWindow::setProgress(double percent) {
    std::lock_guard<std::mutex> hold(lock_);
    // 47.9 gives tenth 4 and prints 47%; 49 is still tenth 4 and prints nothing; 50 prints again.
    // Before show() the tenth is remembered silently, while in indeterminate mode the old one is
    // kept.
    const int tenth = static_cast<int>(percent) / 10;
    if (!shown_ || closed_ || indeterminate_ || tenth == lastTenth_) {
        lastTenth_ = indeterminate_ ? lastTenth_ : tenth;
        return;
    }
    lastTenth_ = tenth;
    std::fprintf(stderr, "[%3d%%]\n", static_cast<int>(percent));
}

void ConsoleProgressWindow::setStatusText(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_ && !text.empty()) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void ConsoleProgressWindow::setDetailText(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!closed_ && !text.empty()) {
        std::fprintf(stderr, "  %s\n", text.c_str());
    }
}

void ConsoleProgressWindow::show() {
    std::lock_guard<std::mutex> hold(lock_);
    shown_ = true;
}

void ConsoleProgressWindow::setIndeterminate(bool on) {
    std::lock_guard<std::mutex> hold(lock_);
    indeterminate_ = on;
}

void ConsoleProgressWindow::closeWindow() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
}

}  // namespace bootstrap
