/*
 * Returns an empty path and clears any earlier problem text.
 */
#include "launcher/core/game/bridge/BridgeFolder.h"

namespace GameBridge {

vantor::filesystem::path bridgeFolder(std::string& problem) {
    problem.clear();
    return {};
}

}  // namespace GameBridge
