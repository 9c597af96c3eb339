#pragma once
// The game bridge of one launch behind the controller's bridge interface: its
// sockets in the bridge folder (BridgeFolder.h), which the game is told
// through its environment before it starts.
// Threads: as GameBridge::GameBridgeWorker. Owned by the launch.

#include <string>

#include "launcher/core/game/bridge/GameBridgeWorker.h"
#include "launcher/core/game/controller/GameLaunchParts.h"

namespace tarvelund_java {

class LaunchBridge final : public GameBridgeWorker {
public:
    void prepareGame(Process& process) override;
    void startBridge(const std::string& pipeText, std::uint64_t processId) override;
    void stopBridge() override { worker_.stopBridge(); }

    const GameBridge::GameCommandHandler& commandHandler() const {
        return worker_.commandHandler();
    }

private:
    // The bridge folder, looked up once per launch.
    void findFolder();

    GameBridge::GameBridgeWorker worker_;
    vantor::filesystem::path folder_;
    std::string problem_;
    bool found_ = false;
};

}  // namespace tarvelund_java
