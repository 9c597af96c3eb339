/*
 * Tests the calling thread against the task runtime: on a mismatch requireUiThread aborts in debug
 * builds, while unrefOnUiThread posts the release instead.
 */
#include "launcher/cef_ui/layer/UiThreadGuard.h"

#include <cstdio>
#include <cstdlib>

#include "launcher/cef_ui/layer/CefTask.h"
#include "launcher/cef_ui/layer/TaskRuntime.h"

namespace cef_layer {
namespace {

#ifdef NDEBUG
constexpr bool kChecked = false;
#else
constexpr bool kChecked = true;
#endif

}  // namespace

// With no runtime there is no UI thread to compare with, so calls before start-up and after
// shutdown pass.
bool onUiThreadOrStopped() {
    return !TaskRuntime::running() || CefCurrentlyOn(TID_UI);
}

void requireUiThread(const char* entryPoint) {
    if (!kChecked || onUiThreadOrStopped()) {
        return;
    }
    std::fprintf(stderr, "Browser layer called off the UI thread: %s\n", entryPoint);
    std::fflush(stderr);
    std::abort();
}

void unrefOnUiThread(gpointer object) {
    if (object == nullptr) {
        return;
    }
    if (onUiThreadOrStopped()) {
        g_object_unref(object);
        return;
    }
    // A refused post drops the task without running it: the reference stays.
    CefPostTask(TID_UI, [object] { g_object_unref(object); });
}

}  // namespace cef_layer
