#pragma once
// The game controller's real per-launch parts: the running-game callbacks, the
// client starter from the factory it is given, and the game bridge.
//
// Threads: the controller's launch thread calls the create operations; the
// factories must be callable there. Owned by whoever builds the controller,
// shared with it.

#include <functional>
#include <memory>

#include "launcher/core/game/controller/GameLaunchParts.h"

namespace tarvelund_java {

class JavaGameLaunchParts : public GameLaunchParts {
public:
    using StarterFactory = std::function<std::shared_ptr<ClientStarter>(
        std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
        std::shared_ptr<GameCallbacks> callbacks, vantor::filesystem::base_filesystem& filesystem)>;
    using BridgeFactory = std::function<std::shared_ptr<GameBridgeWorker>()>;

    // The starter factory is required (std::invalid_argument otherwise);
    // without a bridge factory every launch gets the real game bridge, and a
    // factory that gives none runs a launch without one.
    explicit JavaGameLaunchParts(StarterFactory starters, BridgeFactory bridges = {});

    std::shared_ptr<GameCallbacks> createCallbacks(std::uint32_t instanceId,
                                                   vantor::filesystem::base_filesystem& filesystem,
                                                   const std::string& versionId,
                                                   GameController& controller) override;
    std::shared_ptr<ClientStarter> createClientStarter(
        std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
        std::shared_ptr<GameCallbacks> callbacks,
        vantor::filesystem::base_filesystem& filesystem) override;
    std::shared_ptr<GameBridgeWorker> createBridge() override;

private:
    StarterFactory starters_;
    BridgeFactory bridges_;
};

}  // namespace tarvelund_java
