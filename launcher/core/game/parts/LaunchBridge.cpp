#include "launcher/core/game/parts/LaunchBridge.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/bridge/BridgeFolder.h"

namespace tarvelund_java {

void LaunchBridge::findFolder() {
    if (!found_) {
        folder_ = GameBridge::bridgeFolder(problem_);
        found_ = true;
        if (!problem_.empty()) {
            LOG_ERROR(game) << "The game runs without a bridge: there is no private folder for "
                               "it: "
                            << problem_;
        }
    }
}

void LaunchBridge::prepareGame(Process& process) {
    findFolder();
    if (!folder_.empty()) {
        process.addEnvironment(GameBridge::kBridgeFolderVariable, folder_.native());
    }
}

void LaunchBridge::startBridge(const std::string& pipeText, std::uint64_t processId) {
    findFolder();
    // Without its private folder the bridge would have to live in a shared
    // one: none is started then.
    if (problem_.empty()) {
        worker_.startBridge(pipeText, static_cast<std::int64_t>(processId), folder_);
    }
}

}  // namespace tarvelund_java
