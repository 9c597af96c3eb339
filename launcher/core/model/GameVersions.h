/*
 * Extends the GameVersion record with local state and collects the results in a map keyed by text.
 * A second map, "latest", leads from one text to another.
 */
#pragma once
// The game-versions model: every known Java game version with its local status.

#include "common/src/reflection/Reflection.h"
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

struct GameVersions : reflection::ReflectedStruct {
    std::map<std::string, GameVersionInfo> versions;
    std::map<std::string, std::string> latest;
};

}  // namespace model::tarvelund_java

// Only the added fields are listed; those of GameVersion come in through the base named as second
// argument.
VANTOR_REFLECT_DERIVED(model::tarvelund_java::GameVersionInfo, model::tarvelund_java::GameVersion,
                       status, hasManifest, manifestHash)
VANTOR_REFLECT_RECORD(model::tarvelund_java::GameVersions, versions, latest)
