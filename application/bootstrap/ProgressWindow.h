#pragma once
// The small window with a status line, a progress bar and a detail line that
// the bootstrap shows while it updates. The update tasks drive it through
// this interface from the main thread and from the net queue's worker, so
// every implementation locks its own state. The entry point owns the window;
// the process remembers the current one for the hand-over to the core.

#include <string>

namespace bootstrap {

class ProgressWindow {
public:
    // Becomes the process's current window.
    ProgressWindow();
    // No longer current.
    virtual ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // A percentage from 0 to 100; ignored while indeterminate.
    virtual void setProgress(double percent) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    virtual void setDetailText(const std::string& text) = 0;
    // The first call makes the window appear; later calls do nothing.
    virtual void show() = 0;
    virtual void setIndeterminate(bool on) = 0;
    // Takes the window off the screen without waiting, and it is no longer
    // the current one.
    virtual void close();

protected:
    // What close() does besides forgetting the window.
    virtual void closeWindow() = 0;
};

// The current window; null when none exists or after close().
ProgressWindow* currentProgressWindow();

// The update tasks' progress: a negative value switches to indeterminate,
// any other to determinate at that position.
void applyProgress(ProgressWindow& window, double percent);

}  // namespace bootstrap
