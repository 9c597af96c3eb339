#pragma once
// The game bridge of one launch behind the controller's bridge interface.
// Threads: as GameBridge::GameBridgeWorker. Owned by the launch.

#include "launcher/core/game/bridge/GameBridgeWorker.h"
#include "launcher/core/game/controller/GameLaunchParts.h"

namespace tarvelund_java {

class LaunchBridge final : public GameBridgeWorker {
public:
    void startBridge(const std::string& pipeText, std::uint64_t processId,
                     const vantor::filesystem::path& temporaryFolder) override {
        worker_.startBridge(pipeText, static_cast<std::int64_t>(processId), temporaryFolder);
    }
    void stopBridge() override { worker_.stopBridge(); }

    const GameBridge::GameCommandHandler& commandHandler() const {
        return worker_.commandHandler();
    }

private:
    GameBridge::GameBridgeWorker worker_;
};

}  // namespace tarvelund_java
