#pragma once
// Everything of one launch of the Java game. Shared by the controller's
// registry, a pending start task and the starter; filled once on the launch
// thread, then changed only under the controller's lock.

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/controller/GameLaunchParts.h"
#include "launcher/core/game/launch/AssetIndex.h"
#include "launcher/core/game/launch/GameFiles.h"

namespace tarvelund_java {

struct TarvelundInstance {
    vantor::filesystem::path gameDirectory;
    // The root of "versions", "libraries" and "assets".
    vantor::filesystem::path workDirectory;
    std::uint32_t id = 0;
    std::string versionId;
    std::vector<GameLibrary> libraries;
    // Version id -> the text of its version file, for every version of the
    // inheritance chain; the starter keeps those it must (re)write.
    std::map<std::string, std::string> versionFiles;
    // Filled and read by the starter.
    std::map<std::string, AssetObject> assetObjects;
    std::shared_ptr<AssetIndex> assetIndex;
    std::shared_ptr<GameJar> gameJar;
    std::shared_ptr<LoggerConfig> loggerConfig;
    std::vector<std::string> jvmArguments;
    vantor::filesystem::path javaPath;
    std::string mainClass;
    std::vector<std::string> gameArguments;
    std::unordered_map<std::string, std::string> placeholders;
    std::shared_ptr<GameCallbacks> callbacks;
    std::shared_ptr<ClientStarter> clientStarter;
    std::shared_future<void> startTask;
    std::shared_ptr<GameBridgeWorker> bridge;
};

}  // namespace tarvelund_java
