#pragma once
// The game-versions model: every known Java game version with its local status.

#include "launcher/core/model/ModelEnums.h"
#include "launcher/core/model/VersionFile.h"

#include <map>
#include <string>

namespace model::tarvelund_java {

struct GameVersionInfo : GameVersion {
    GameVersionStatus status = GameVersionStatus::LocalOnly;
    bool hasManifest = false;
    std::string manifestHash;
};

struct GameVersions {
    std::map<std::string, GameVersionInfo> versions;
    std::map<std::string, std::string> latest;
};

}  // namespace model::tarvelund_java
