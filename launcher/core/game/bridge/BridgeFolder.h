#pragma once
// Where the game bridge's sockets live and how the game is told (Linux): the
// folder "tarvelund-bridge" inside the user's private runtime folder, never
// below a shared folder another user could make names in first. The started
// game finds it in its environment under kBridgeFolderVariable. Windows
// pipes are kernel objects: no folder, nothing to tell. Stateless; any
// thread.

#include <string>

#include "common/src/utils/filesystem/path.h"

namespace GameBridge {

inline constexpr const char* kBridgeFolderVariable = "TARVELUND_BRIDGE_DIR";

// The bridge's folder; the empty path when there is none (Windows, or no
// private runtime folder: then `problem` says why).
vantor::filesystem::path bridgeFolder(std::string& problem);

}  // namespace GameBridge
