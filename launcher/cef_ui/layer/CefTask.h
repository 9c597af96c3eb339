#pragma once
// Posting work to the browser layer's threads. Any thread may post; a task
// runs once, on its thread, in posting order among tasks that become due at
// the same time (delayed tasks by their due time, then by posting order).
// Posting fails (answers false) while the layer's task threads are not running;
// the task is then destroyed on the caller's thread without running.

#include <cstdint>
#include <functional>

#include "launcher/cef_ui/base/CefBase.h"

using CefTask = std::function<void()>;

bool CefPostTask(CefThreadId thread, CefTask task);
bool CefPostDelayedTask(CefThreadId thread, CefTask task, std::int64_t delayMs);

// True when the calling thread is the given layer thread.
bool CefCurrentlyOn(CefThreadId thread);
