/*
 * Maps the "type" switch to a process role by exact, case-sensitive comparison, so a present but
 * unrecognised value gives Other and never Browser.
 */
#include "launcher/cef_ui/shell/ProcessType.h"

#include "launcher/cef_ui/layer/CefCommandLine.h"

namespace ui {

ProcessType getProcessType(const CefCommandLine& commandLine) {
    if (!commandLine.HasSwitch("type")) {
        return ProcessType::Browser;
    }
    std::string type = commandLine.GetSwitchValue("type");
    if (type == "renderer") {
        return ProcessType::Renderer;
    }
    if (type == "zygote") {
        return ProcessType::Zygote;
    }
    return ProcessType::Other;
}

}  // namespace ui
