/*
 * Runs posted tasks on three threads, each with its own queue. The post functions pick the queue
 * by thread id; the IO and file threads loop over theirs, while the UI queue is a GLib source in
 * the main context of the thread that called start. All of them share one Runtime object made on
 * first use. The wakeup set in start is what lets a post from another thread reach a sleeping main
 * loop.
 */
#include "launcher/cef_ui/layer/TaskRuntime.h"

#include <glib.h>

#include <atomic>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/TaskQueue.h"

namespace cef_layer {
namespace {

// A GLib source that dispatches the UI queue's due tasks.
struct UiSource {
    // GLib allocates this block and treats its start as a GSource, so base must stay the first
    // member.
    GSource base;
    TaskQueue* queue;
};

gboolean uiPrepare(GSource* source, gint* timeout) {
    auto next = reinterpret_cast<UiSource*>(source)->queue->timeUntilNext();
    if (!next) {
        *timeout = -1;
        return FALSE;
    }
    // Rounded up: 0.3 ms left gives 1, not 0. Rounding down would report the source ready before
    // its task is due.
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next).count();
    *timeout = static_cast<gint>(ms);
    return ms == 0;
}

gboolean uiCheck(GSource* source) {
    auto next = reinterpret_cast<UiSource*>(source)->queue->timeUntilNext();
    return next && *next == TaskQueue::Clock::duration::zero();
}

gboolean uiDispatch(GSource* source, GSourceFunc, gpointer) {
    // The due tasks leave the queue before the first one runs, so a task posted by one of them
    // waits for a later dispatch.
    auto due = reinterpret_cast<UiSource*>(source)->queue->takeDue();
    for (auto& task : due) {
        task();
        // Frees the captures before the next task runs instead of at the end of the batch.
        task = nullptr;
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs uiSourceFuncs = {uiPrepare, uiCheck, uiDispatch, nullptr, nullptr, nullptr};

struct Runtime {
    // New queues are open; closing them here makes posts before start fail instead of piling up.
    Runtime() {
        ui.close();
        io.close();
        file.close();
    }
    std::atomic<bool> running{false};
    std::atomic<std::thread::id> uiThread;
    GMainContext* uiContext = nullptr;
    GSource* uiSource = nullptr;
    TaskQueue ui;
    TaskQueue io;
    TaskQueue file;
    std::thread ioThread;
    std::thread fileThread;
    std::atomic<std::thread::id> ioId;
    std::atomic<std::thread::id> fileId;
};

Runtime& runtime() {
    static Runtime instance;
    return instance;
}

void workerLoop(TaskQueue& queue) {
    while (queue.waitForDue()) {
        auto due = queue.takeDue();
        for (auto& task : due) {
            task();
            task = nullptr;
        }
    }
}

TaskQueue* queueFor(CefThreadId thread) {
    Runtime& r = runtime();
    switch (thread) {
        case TID_UI:
            return &r.ui;
        case TID_IO:
            return &r.io;
        case TID_FILE:
            return &r.file;
    }
    return nullptr;
}

}  // namespace

void TaskRuntime::start() {
    Runtime& r = runtime();
    if (r.running) {
        return;
    }
    r.uiThread = std::this_thread::get_id();
    r.uiContext = g_main_context_ref_thread_default();
    // Must come before the threads start: on a closed queue waitForDue answers false and the
    // worker would end at once.
    r.ui.reopen();
    r.io.reopen();
    r.file.reopen();
    r.uiSource = g_source_new(&uiSourceFuncs, sizeof(UiSource));
    reinterpret_cast<UiSource*>(r.uiSource)->queue = &r.ui;
    g_source_attach(r.uiSource, r.uiContext);
    GMainContext* context = r.uiContext;
    r.ui.setWakeup([context] { g_main_context_wakeup(context); });
    r.ioThread = std::thread([&r] {
        r.ioId = std::this_thread::get_id();
        workerLoop(r.io);
    });
    r.fileThread = std::thread([&r] {
        r.fileId = std::this_thread::get_id();
        workerLoop(r.file);
    });
    r.running = true;
}

void TaskRuntime::stop() {
    Runtime& r = runtime();
    if (!r.running) {
        return;
    }
    r.running = false;
    // The workers finish the task they run; what is still queued is dropped
    // once they are gone, so no task's captures die under a running task.
    r.io.close(false);
    r.file.close(false);
    r.ioThread.join();
    r.fileThread.join();
    r.io.dropAll();
    r.file.dropAll();
    // Closed only after the workers are gone, as their last tasks may still post here; what is
    // left is dropped unrun.
    r.ui.close();
    g_source_destroy(r.uiSource);
    g_source_unref(r.uiSource);
    r.uiSource = nullptr;
    g_main_context_unref(r.uiContext);
    r.uiContext = nullptr;
    r.uiThread = std::thread::id();
    r.ioId = std::thread::id();
    r.fileId = std::thread::id();
}

bool TaskRuntime::running() {
    return runtime().running;
}

void TaskRuntime::closeUiQueue() {
    runtime().ui.close();
}

std::thread::id TaskRuntime::uiThread() {
    return runtime().uiThread;
}

void runMainContextUntil(const std::function<bool()>& done) {
    GMainContext* context = g_main_context_ref_thread_default();
    // Conditions may turn true on other threads without waking the context:
    // look again every few milliseconds.
    GSource* tick = g_timeout_source_new(5);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    // The condition is checked first, so nothing is dispatched when it already holds. Each
    // iteration blocks until some source is ready, at the latest at the next tick.
    while (!done()) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    g_main_context_unref(context);
}

}  // namespace cef_layer

bool CefPostTask(CefThreadId thread, CefTask task) {
    return CefPostDelayedTask(thread, std::move(task), 0);
}

bool CefPostDelayedTask(CefThreadId thread, CefTask task, std::int64_t delayMs) {
    cef_layer::TaskQueue* queue = cef_layer::queueFor(thread);
    // An empty function is refused here, as calling it later would throw on the thread that runs
    // it.
    if (queue == nullptr || !task) {
        return false;
    }
    return queue->push(std::move(task), std::chrono::milliseconds(delayMs));
}

bool CefCurrentlyOn(CefThreadId thread) {
    auto& r = cef_layer::runtime();
    if (!r.running) {
        return false;
    }
    auto self = std::this_thread::get_id();
    switch (thread) {
        case TID_UI:
            return self == r.uiThread;
        case TID_IO:
            return self == r.ioId;
        case TID_FILE:
            return self == r.fileId;
    }
    return false;
}
