#pragma once
// The browser process's main message loop: tells whether the calling thread
// is the UI thread and posts closures to it. One instance at a time, made and
// destroyed on the UI thread; Get, PostClosure and RunsTasksOnCurrentThread
// may be called from any thread.

#include <functional>

namespace client {

class MainMessageLoop {
public:
    MainMessageLoop();
    virtual ~MainMessageLoop();
    MainMessageLoop(const MainMessageLoop&) = delete;
    MainMessageLoop& operator=(const MainMessageLoop&) = delete;

    // The process-wide instance, or null.
    static MainMessageLoop* Get();

    // False when the UI thread takes no more tasks (the closure is dropped).
    bool PostClosure(std::function<void()> closure);
    // Runs the loop until it is quit; answers 0.
    int Run();
    bool RunsTasksOnCurrentThread() const;
};

}  // namespace client
