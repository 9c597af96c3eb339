#pragma once
// Turns the file-naming entries of a resolved launch configuration into the
// launch's file objects. Pure functions apart from logging; any thread.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "launcher/core/game/launch/AssetIndex.h"
#include "launcher/core/game/launch/GameFiles.h"
#include "launcher/core/model/LaunchError.h"
#include "launcher/core/model/VersionFile.h"

#include <memory>
#include <optional>
#include <string>

namespace tarvelund_java {

// At most one part is present; neither means the entry is left out.
struct LibraryRead {
    std::shared_ptr<const GameLibrary> library;
    std::optional<model::LaunchError> error;
};

struct LogConfigRead {
    std::shared_ptr<LoggerConfig> config;
    std::optional<model::LaunchError> error;
};

LibraryRead readLibraries(const model::tarvelund_java::Library& library);

LogConfigRead readLogConfig(const model::tarvelund_java::LoggingConfiguration& entry,
                            const std::string& side,
                            vantor::filesystem::base_filesystem& filesystem);

std::shared_ptr<GameJar> makeGameJar(
    const std::string& versionId,
    const std::optional<model::tarvelund_java::DownloadInfo>& download);

std::shared_ptr<AssetIndex> makeAssetIndex(
    const std::string& id, const std::optional<model::tarvelund_java::AssetIndexInfo>& info,
    const std::string& legacyIndexBase = AssetIndex::defaultLegacyIndexBase);

}  // namespace tarvelund_java
