/*
 * Connects the launcher controller to the Java game's GameController. The constructor builds the
 * game controller and sets a hook on the launcher controller that forwards launches to it. Hook
 * and session share a LaunchLink, whose mutex guards a plain pointer to the game controller. The
 * destructor clears that pointer before it frees the game controller, so a later hook call logs a
 * warning and starts nothing.
 */
#include "launcher/cef_ui/JavaGameSession.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/parts/JavaGameLaunchParts.h"

namespace client {

namespace {

// What the game's parts read of the launcher controller: copies of its
// folders and a share of its net queue, so that a launch still running
// after the shell has gone holds nothing that went with it.
class ControllerHost final : public tarvelund_java::LauncherHost {
public:
    ControllerHost(const controller::LauncherController& controller,
                   std::shared_ptr<ShellLinks> links)
        : workDirectory_(controller.workDirectory()),
          netQueue_(controller.netQueue()),
          links_(std::move(links)) {
        // Without a Java runtime in the controller the path stays nullopt, and javaRuntimePath
        // passes that on.
        if (controller.javaRuntime()) {
            javaRuntime_ = controller.javaRuntime()->path;
        }
    }

    vantor::filesystem::path workDirectory() const override { return workDirectory_; }
    std::optional<vantor::filesystem::path> javaRuntimePath() const override {
        return javaRuntime_;
    }
    std::shared_ptr<vantor::net::NetQueue> netQueue() const override { return netQueue_; }
    void closeMainWindow() override { links_->closeMainWindow(); }

private:
    vantor::filesystem::path workDirectory_;
    std::optional<vantor::filesystem::path> javaRuntime_;
    std::shared_ptr<vantor::net::NetQueue> netQueue_;
    std::shared_ptr<ShellLinks> links_;
};

}  // namespace

JavaGameSession::JavaGameSession(controller::LauncherController& controller,
                                 vantor::filesystem::base_filesystem& fs,
                                 std::shared_ptr<ShellLinks> links,
                                 tarvelund_java::ClientStarterSettings settings)
    : link_(std::make_shared<LaunchLink>()) {
    settings.events = &controller.eventThread();
    // Captures the shared links by value, so they live as long as this callback does.
    settings.showLog = [links](std::uint32_t instanceId) { links->showLog(instanceId); };
    auto parts = std::make_shared<tarvelund_java::JavaGameLaunchParts>(
        tarvelund_java::clientStarterFactory(std::move(settings)));
    games_ = std::make_unique<tarvelund_java::GameController>(
        std::make_shared<ControllerHost>(controller, links), fs, std::move(parts));
    link_->games = games_.get();
    // The hook holds link_ and not this, so it can stay set on the controller after the session
    // has gone.
    controller.setGameLaunchHook(
        [link = link_](const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                       const model::tarvelund_java::JavaLaunchConfiguration& launch,
                       const std::unordered_map<std::string, std::string>& placeholders) {
            // Held until launchGame returns, so the destructor cannot free the game controller in
            // the middle of a launch.
            std::lock_guard lock(link->mutex);
            if (link->games == nullptr) {
                LOG_WARNING(game) << "The launcher is closing: the game is not started";
                return;
            }
            link->games->launchGame(configuration, launch, placeholders);
        });
}

JavaGameSession::~JavaGameSession() {
    {
        // Waits for a launch that is inside the hook. The lock is released before games_ is reset,
        // so it is not held while the game controller is torn down.
        std::lock_guard lock(link_->mutex);
        link_->games = nullptr;
    }
    games_.reset();
}

bool JavaGameSession::isIdle() {
    return games_->canShutdown();
}

// Tied to the closing of a game, a moment when the answer of isIdle may have changed.
void JavaGameSession::setShutdownCheckCallback(std::function<void()> callback) {
    games_->setGameClosedCallback(std::move(callback));
}

void JavaGameSession::setShowMainWindowCallback(std::function<void()> callback) {
    games_->setGameCrashedCallback(std::move(callback));
}

void JavaGameSession::AttachLogConsumer(std::uint32_t instanceId,
                                        std::shared_ptr<LogConsumer> consumer) {
    games_->AttachLogConsumer(instanceId, std::move(consumer));
}

void JavaGameSession::DetachLogConsumer(const std::shared_ptr<LogConsumer>& consumer) {
    games_->DetachLogConsumer(consumer);
}

}  // namespace client
