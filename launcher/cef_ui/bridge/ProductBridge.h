#pragma once
// The page bridge as the product builds it: the controller's interface, the
// desktop's file chooser and the launcher's files. UI thread (the main
// context asks for it while it initialises).

#include <memory>

#include "launcher/cef_ui/shell/BrowserBridge.h"

namespace controller {
class LauncherController;
}

namespace bridge {

std::shared_ptr<client::BrowserBridge> createBrowserBridge(
    std::shared_ptr<controller::LauncherController> controller);

}  // namespace bridge
