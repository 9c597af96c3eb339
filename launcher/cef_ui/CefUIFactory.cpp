// The core's process UI is the browser shell over the launcher controller.

#include "launcher/cef_ui/LauncherShellController.h"
#include "launcher/cef_ui/WebExtensionFolder.h"
#include "launcher/cef_ui/shell/CefUI.h"
#include "launcher/core/ui/UIFactory.h"

namespace ui {

// CefUI gets a function instead of a finished shell controller, because no launcher controller is
// at hand here; the adapter wraps the one it is later called with.
std::unique_ptr<UI> createProcessUI(vantor::filesystem::base_filesystem& fs, int argc,
                                    char** argv) {
    CefUI::Options options;
    options.adapter = [](std::shared_ptr<controller::LauncherController> controller)
        -> std::shared_ptr<client::ShellController> {
        // A null controller gives a null shell controller, so LauncherShellController is not built
        // around nothing.
        if (!controller) {
            return nullptr;
        }
        return std::make_shared<client::LauncherShellController>(std::move(controller));
    };
    options.webExtensionsDirectory = client::webExtensionFolder();
    return std::make_unique<CefUI>(fs, argc, argv, std::move(options));
}

}  // namespace ui
