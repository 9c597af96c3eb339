#pragma once
// Calls of the layer beyond the browser interface: reading a page back,
// taking its picture, ending its web process. UI thread; the callbacks run on
// the UI thread too.

#include <functional>
#include <string>

#include "launcher/cef_ui/layer/CefBrowser.h"

namespace cef_layer {

// Runs the expression in the page and answers its value as text (a string
// as is, anything else in JSON; a promise's settled value); `ok` is false when it threw or the
// browser closed.
void evaluateScript(CefRefPtr<CefBrowser> browser, const std::string& script,
                    std::function<void(bool ok, const std::string& value)> done);

// Writes a PNG of the visible page.
void snapshotToPng(CefRefPtr<CefBrowser> browser, const std::string& pngPath,
                   std::function<void(bool ok)> done);

// Ends the page's web process, as a crash would.
void terminateWebProcess(CefRefPtr<CefBrowser> browser);

}  // namespace cef_layer
