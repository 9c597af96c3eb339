#pragma once
// ui::UI: the process's user interface as the core's entry sees it. There is
// one per process, in every process type: in the main process it owns the
// windows and the message loop; in a child process of the browser it hands the
// process to the browser library.
//
// Threads: the constructor, initialize, run and the destructor run on the thread
// that calls RunLauncher (in the main process it becomes the UI thread).
// showMainWindow may be called from any thread (the reopen listener calls it)
// and must not wait for the UI thread. isSubprocess may be called from any
// thread; its answer is fixed at construction.
//
// Ownership: the entry owns the UI (one owning pointer per process) and deletes
// it after run returned. The UI shares ownership of the controller from
// initialize on and hands copies to the objects it builds; it releases them
// before its destructor returns.

#include <cstdint>
#include <memory>

namespace controller {
class LauncherController;
}

namespace ui {

class UI {
public:
    virtual ~UI() = default;

    // Opens the main window, or brings an existing one to the front. Does
    // nothing in a child process or before initialize set the windows up.
    virtual void showMainWindow() = 0;

    // True when this process is not the main (browser) process.
    virtual bool isSubprocess() = 0;

    // 0 means go on to run; any other value is the exit code RunLauncher
    // returns (in a child process: the child's own exit code).
    virtual std::int32_t initialize(std::shared_ptr<controller::LauncherController> controller) = 0;

    // Main process: shows the main window and runs the message loop until it is
    // quit. Child process: returns at once. The result is not used.
    virtual std::int32_t run() = 0;
};

}  // namespace ui
