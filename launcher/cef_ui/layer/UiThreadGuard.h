#pragma once
// WebKitGTK and GTK may be used only from the UI thread. The layer's entry
// points that reach them call requireUiThread: in debug builds a call from
// another thread while the layer runs is logged with the entry point's name
// and aborts the process, so that tests catch it where it happens; release
// builds check nothing. WebKit objects that other threads hold on to are let
// go through unrefOnUiThread. Internal to the layer.
//
// Threads: any.

#include <glib-object.h>

namespace cef_layer {

// True on the UI thread, and on any thread while the layer is not running.
bool onUiThreadOrStopped();

void requireUiThread(const char* entryPoint);

// Drops one reference to the object on the UI thread: at once there, else
// posted to it. When the UI thread takes no more tasks the reference is kept
// (a leak at exit) rather than dropped on the wrong thread.
void unrefOnUiThread(gpointer object);

}  // namespace cef_layer
