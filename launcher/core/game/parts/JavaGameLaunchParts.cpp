/*
 * Creates the objects the game controller needs for one launch. The callbacks are built directly,
 * the client starter comes from a required factory, and the bridge comes from an optional factory
 * or else is a LaunchBridge. Both factories are set in the constructor and only called afterwards.
 */
#include "launcher/core/game/parts/JavaGameLaunchParts.h"

#include <stdexcept>
#include <utility>

#include "launcher/core/game/callbacks/RunningGameCallbacks.h"
#include "launcher/core/game/parts/LaunchBridge.h"

namespace tarvelund_java {

JavaGameLaunchParts::JavaGameLaunchParts(StarterFactory starters, BridgeFactory bridges)
    : starters_(std::move(starters)), bridges_(std::move(bridges)) {
    // Tests the member, because the parameter has already been moved from.
    if (!starters_) {
        throw std::invalid_argument("A launch needs a client starter factory");
    }
}

std::shared_ptr<GameCallbacks> JavaGameLaunchParts::createCallbacks(
    std::uint32_t instanceId, vantor::filesystem::base_filesystem& filesystem,
    const std::string& versionId, GameController& controller) {
    return std::make_shared<RunningGameCallbacks>(instanceId, filesystem, versionId, controller);
}

std::shared_ptr<ClientStarter> JavaGameLaunchParts::createClientStarter(
    std::shared_ptr<LauncherHost> host, std::shared_ptr<TarvelundInstance> instance,
    std::shared_ptr<GameCallbacks> callbacks, vantor::filesystem::base_filesystem& filesystem) {
    return starters_(std::move(host), std::move(instance), std::move(callbacks), filesystem);
}

std::shared_ptr<GameBridgeWorker> JavaGameLaunchParts::createBridge() {
    // Each call makes a new LaunchBridge, since that object remembers its folder lookup for one
    // launch. A null from the factory is passed on unchanged.
    return bridges_ ? bridges_() : std::make_shared<LaunchBridge>();
}

}  // namespace tarvelund_java
