#pragma once
// The role of the current process, from its command line's "type" switch.
// Pure; any thread.

#include <cstdint>

class CefCommandLine;

namespace ui {

enum class ProcessType : std::int32_t {
    Browser = 0,   // no "type" switch: the main process
    Renderer = 1,  // "renderer"
    Zygote = 2,    // "zygote"
    Other = 3,     // any other value
};

ProcessType getProcessType(const CefCommandLine& commandLine);

}  // namespace ui
