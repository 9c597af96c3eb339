/*
 * Assembles the page bridge around one controller, or answers null without starting anything when
 * there is no controller.
 */
#include "launcher/cef_ui/bridge/ProductBridge.h"

#include "launcher/cef_ui/bridge/BrowserMessageHandler.h"
#include "launcher/cef_ui/bridge/GtkFileDialogRunner.h"
#include "launcher/cef_ui/bridge/LogWindowRegistrar.h"

namespace bridge {

std::shared_ptr<client::BrowserBridge> createBrowserBridge(
    std::shared_ptr<controller::LauncherController> controller) {
    if (!controller) {
        return nullptr;
    }
    BrowserMessageHandler::Parts parts;
    parts.controller = std::make_shared<ControllerInterface>(std::move(controller));
    parts.fileDialogs = std::make_shared<GtkFileDialogRunner>();
    parts.sync = std::make_shared<BrowserSync>();
    // Started before the handler is built, so the handler is handed a sync that has already been
    // started.
    parts.sync->start();
    parts.registerLogListener = logWindowRegistrar();
    return std::make_shared<BrowserMessageHandler>(std::move(parts));
}

}  // namespace bridge
