/*
 * Joins the launcher controller to the browser shell by way of one shared set of links. The
 * constructor installs hooks on the controller that forward to the links, the setters fill the
 * links with the shell's callbacks, and the destructor empties them. A hook that fires before its
 * callback is set, or after the cut, finds an empty link and not a missing object.
 */
#include "launcher/cef_ui/LauncherShellController.h"

#include "launcher/cef_ui/JavaGameSession.h"
#include "launcher/cef_ui/bridge/ProductBridge.h"

namespace client {

LauncherShellController::LauncherShellController(
    std::shared_ptr<controller::LauncherController> controller,
    tarvelund_java::ClientStarterSettings starts)
    : controller_(std::move(controller)), starts_(std::move(starts)) {
    // Installed once: the hooks stay and reach whatever the links hold.
    std::shared_ptr<ShellLinks> links = links_;
    // Each hook captures its own shared copy of the links and not this object, so the controller
    // may keep calling the hooks after this object is destroyed.
    controller_->setExtractFileHook(
        [links](const std::string& entryName, const vantor::filesystem::path& target) {
            return links->extractFile(entryName, target);
        });
    controller_->setShowLogHook([links](std::uint32_t instanceId) { links->showLog(instanceId); });
    controller_->setCloseMainWindowHook([links] { links->closeMainWindow(); });
    controller_->setXalWebViewFactoryHook(
        [links](const std::string& startUrl) { return links->createXalWebView(startUrl); });
    controller_->setDeleteAllCookiesHook([links] { links->clearCookies(); });
}

LauncherShellController::~LauncherShellController() {
    links_->cut();
}

std::unique_ptr<GameSession> LauncherShellController::createGameSession(
    vantor::filesystem::base_filesystem& fs) {
    // The session gets the controller by plain reference, so the controller must outlive it. The
    // start settings are copied and stay intact for another session.
    return std::make_unique<JavaGameSession>(*controller_, fs, links_, starts_);
}

void LauncherShellController::setExtractFileCallback(ExtractFileCallback callback) {
    links_->setExtractFile(std::move(callback));
}

void LauncherShellController::setShowLogCallback(
    std::function<void(std::uint32_t instanceId)> callback) {
    links_->setShowLog(std::move(callback));
}

void LauncherShellController::setCloseMainWindowCallback(std::function<void()> callback) {
    links_->setCloseMainWindow(std::move(callback));
}

void LauncherShellController::setClearCookiesCallback(std::function<void()> callback) {
    links_->setClearCookies(std::move(callback));
}

void LauncherShellController::setXalWebViewFactory(XalWebViewFactory factory) {
    links_->setXalWebViewFactory(std::move(factory));
}

std::shared_ptr<BrowserBridge> LauncherShellController::createBrowserBridge() {
    return bridge::createBrowserBridge(controller_);
}

}  // namespace client
