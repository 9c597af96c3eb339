/*
 * Appends the bridge's own folder name to the user's runtime folder, or returns an empty path if
 * the lookup fails.
 */
#include "launcher/core/game/bridge/BridgeFolder.h"

#include "common/src/utils/platform/RuntimeFolder.h"

namespace GameBridge {

vantor::filesystem::path bridgeFolder(std::string& problem) {
    std::error_code ec;
    const vantor::filesystem::path runtime = platform::userRuntimeFolder(ec, &problem);
    return ec ? vantor::filesystem::path() : runtime / "tarvelund-bridge";
}

}  // namespace GameBridge
