#pragma once
// The launcher controller as the browser shell sees it: its type and
// folders, the Java game's session, and the shell's callbacks installed as
// the controller's hooks (through links the shell cuts when it goes).
//
// Threads: as client::ShellController. Shares the controller with the entry;
// owned (shared) by the main context.

#include <memory>

#include "launcher/cef_ui/ShellLinks.h"
#include "launcher/cef_ui/shell/ShellController.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/game/starter/JavaClientStarter.h"

namespace client {

class LauncherShellController final : public ShellController {
public:
    // `starts`: how the Java game's launches reach their content (the
    // product's by default); its event thread and log window are the shell's.
    explicit LauncherShellController(std::shared_ptr<controller::LauncherController> controller,
                                     tarvelund_java::ClientStarterSettings starts =
                                         tarvelund_java::defaultClientStarterSettings());
    // Cuts the links: the controller's hooks do nothing from then on.
    ~LauncherShellController() override;

    std::int32_t launcherType() const override { return controller_->launcherType(); }
    vantor::filesystem::path workDirectory() const override { return controller_->workDirectory(); }
    std::optional<vantor::filesystem::path> lockDirectory() const override {
        return controller_->lockDirectory();
    }

    std::unique_ptr<GameSession> createGameSession(
        vantor::filesystem::base_filesystem& fs) override;

    void setExtractFileCallback(ExtractFileCallback callback) override;
    void setShowLogCallback(std::function<void(std::uint32_t instanceId)> callback) override;
    void setCloseMainWindowCallback(std::function<void()> callback) override;
    void setClearCookiesCallback(std::function<void()> callback) override;
    void setXalWebViewFactory(XalWebViewFactory factory) override;
    void startInitialXalSignIn() override { controller_->startInitialXalSignIn(); }

    std::shared_ptr<BrowserBridge> createBrowserBridge() override;
    void onUiInitialized() override { controller_->onUiInitialized(); }
    void disconnectShell() override { links_->cut(); }
    void stopWork() override { controller_->shutdown(); }

    const std::shared_ptr<controller::LauncherController>& launcherController() const {
        return controller_;
    }

private:
    std::shared_ptr<controller::LauncherController> controller_;
    tarvelund_java::ClientStarterSettings starts_;
    std::shared_ptr<ShellLinks> links_ = std::make_shared<ShellLinks>();
};

}  // namespace client
