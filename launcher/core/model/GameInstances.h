/*
 * A list of instances, each with its state, its errors and, where there is one, the data of a
 * crash. Links to a user, a directory, a download and a product are optional text, so an instance
 * can exist before any of them is known.
 */
#pragma once
// The game-instances model: every game instance the core knows, with its errors.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/LaunchError.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct CrashData : reflection::ReflectedStruct {
    std::string versionId;
    std::string crashReport;
    std::string crashReportFile;
};

struct GameInstance : reflection::ReflectedStruct {
    std::uint32_t id = 0;
    std::optional<std::string> userId;
    std::optional<std::string> directory;
    std::optional<std::string> downloadId;
    std::optional<std::string> productId;
    GameInstanceState state = GameInstanceState::Waiting;
    // Several errors can stand side by side; empty means none was recorded. Crash data is kept
    // apart in "crash".
    std::vector<LaunchError> errors;
    std::optional<CrashData> crash;
};

struct GameInstances : reflection::ReflectedStruct {
    std::vector<GameInstance> instances;
};

}  // namespace model

VANTOR_REFLECT_RECORD(model::CrashData, versionId, crashReport, crashReportFile)
VANTOR_REFLECT_RECORD(model::GameInstance, id, userId, directory, downloadId, productId, state,
                      errors, crash)
VANTOR_REFLECT_RECORD(model::GameInstances, instances)
