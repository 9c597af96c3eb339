/*
 * Picks the progress window from the display variables in the environment.
 */
#include "application/bootstrap/ProgressWindowFactory.h"

#include <cstdlib>

#include "application/bootstrap/ConsoleProgressWindow.h"
#include "application/bootstrap/HelperProgressWindow.h"

namespace bootstrap {

std::unique_ptr<ProgressWindow> makeProgressWindow() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    if ((x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0')) {
        // On Linux this path names the running program's own file, so the helper needs no separate
        // executable.
        return std::make_unique<HelperProgressWindow>("/proc/self/exe");
    }
    return std::make_unique<ConsoleProgressWindow>();
}

}  // namespace bootstrap
