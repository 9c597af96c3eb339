#pragma once
// The Java game's side of the shell: the game controller that owns every
// launch, built over the launcher controller with the real launch parts, and
// bound into the launcher controller as its launch-game function.
//
// Threads: built, asked isIdle, given its callbacks and destroyed on the
// browser's main thread (the game controller checks that it stays there);
// launches arrive on the launch operation's thread. Owned by the main
// context; the launcher controller outlives it.

#include <memory>
#include <mutex>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/cef_ui/ShellLinks.h"
#include "launcher/cef_ui/shell/ShellController.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/starter/JavaClientStarter.h"

namespace client {

class JavaGameSession final : public GameSession {
public:
    JavaGameSession(controller::LauncherController& controller,
                    vantor::filesystem::base_filesystem& fs, std::shared_ptr<ShellLinks> links,
                    tarvelund_java::ClientStarterSettings starts);
    // Launches that arrive later find no game controller and are dropped.
    ~JavaGameSession() override;

    bool isIdle() override;
    void setShutdownCheckCallback(std::function<void()> callback) override;
    void setShowMainWindowCallback(std::function<void()> callback) override;
    void AttachLogConsumer(std::uint32_t instanceId,
                           std::shared_ptr<LogConsumer> consumer) override;
    void DetachLogConsumer(const std::shared_ptr<LogConsumer>& consumer) override;

    tarvelund_java::GameController& games() { return *games_; }

private:
    // What the launcher controller's launch-game function reaches; it may
    // outlive the session.
    struct LaunchLink {
        std::mutex mutex;
        tarvelund_java::GameController* games = nullptr;
    };

    std::unique_ptr<tarvelund_java::GameController> games_;
    std::shared_ptr<LaunchLink> link_;
};

}  // namespace client
