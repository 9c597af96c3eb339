#pragma once
// The layer's task threads, process-wide. start() makes the calling thread
// the UI thread (its tasks run from the thread-default GLib main context of
// that thread, so they run while a main loop runs there) and starts the IO and
// file threads; stop() ends them, dropping what is still queued. The browser
// layer's start-up and shutdown call these; tests of the task layer alone may
// too. start and stop run on the same thread, never at the same time as
// another start or stop.

#include <functional>
#include <thread>

namespace cef_layer {

class TaskRuntime {
public:
    static void start();
    static void stop();
    static bool running();
    // From now on UI tasks are refused and those queued are dropped (the
    // message loop has ended); the other threads go on until stop().
    static void closeUiQueue();
    // The UI thread's id while running.
    static std::thread::id uiThread();
};

// Runs the thread-default main context of the calling thread until `done`
// answers true (checked after every dispatch). For tests and for nested waits
// on the UI thread.
void runMainContextUntil(const std::function<bool()>& done);

}  // namespace cef_layer
