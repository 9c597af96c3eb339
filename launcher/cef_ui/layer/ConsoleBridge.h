#pragma once
// Page console output for the UI process: a script at document start wraps
// the console's methods and posts each line, with the calling script's
// address and line, to a script message handler. UI thread. Internal.

#include <webkit2/webkit2.h>

#include <string>

namespace cef_layer {

struct ConsoleLine {
    int level = 2;
    std::string message;
    std::string source;
    int line = 0;
};

void installConsoleBridge(WebKitUserContentManager* content);

// The name of the script message channel (the signal's detail).
inline constexpr const char* kConsoleChannel = "vantorConsole";

// Reads one posted line; false when the value is not one.
bool readConsoleLine(WebKitJavascriptResult* result, ConsoleLine& line);

}  // namespace cef_layer
