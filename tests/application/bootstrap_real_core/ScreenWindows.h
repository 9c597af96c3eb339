#pragma once
// The top-level windows of an X display as a user sees them: found by the
// process that owns them and their title, waited for as the display reports
// changes, and closed as with the window's close box.
// Threads: one test thread.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace real_core_test {

class ScreenWindows {
public:
    // Raises std::runtime_error when the display cannot be opened.
    explicit ScreenWindows(const std::string& display);
    ~ScreenWindows();
    ScreenWindows(const ScreenWindows&) = delete;
    ScreenWindows& operator=(const ScreenWindows&) = delete;

    // The first mapped top-level window of the process with that title;
    // waits for one until the deadline passes (a failsafe, not a timing).
    std::optional<Window> waitForWindow(pid_t owner, const std::string& title,
                                        std::chrono::seconds deadline);

    // Waits until the window shows more than `pixels` pixels that differ
    // from its top-left one (its background); false at the deadline.
    bool waitForPainting(Window window, std::size_t pixels, std::chrono::seconds deadline);

    // The window's title, empty when it has none or is gone.
    std::string title(Window window);
    // How many of the window's pixels differ from its top-left one.
    std::size_t paintedPixels(Window window);
    // Asks the window to close, as its close box does.
    void requestClose(Window window);

private:
    std::optional<Window> find(pid_t owner, const std::string& title);
    std::optional<pid_t> ownerOf(Window window);
    // The property's items as bytes, when it has the type and item size.
    std::optional<std::string> property(Window window, const char* name, Atom type, int format);
    // Waits until the display reports something, or a short while passes.
    void awaitChange();
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds deadline);

    Display* display_ = nullptr;
};

}  // namespace real_core_test
