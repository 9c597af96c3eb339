#pragma once
// The version files of a launch (one per version of the inheritance chain):
// the installed copies compared by SHA-1 with the texts the launcher resolved,
// and the missing or different ones written.
//
// Threads: the launch's preparation and start threads, one after the other.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/launch/LaunchLogSink.h"
#include "launcher/core/model/LaunchError.h"

#include <map>
#include <optional>
#include <string>

namespace tarvelund_java {

// versions/<id>/<id>.json
vantor::filesystem::path versionFilePath(const vantor::filesystem::path& versionsFolder,
                                         const std::string& id);

// Keeps in the map only the versions whose installed file is missing or was
// different (and is removed now).
std::optional<model::LaunchError> checkInstallations(
    vantor::filesystem::base_filesystem& filesystem, const vantor::filesystem::path& versionsFolder,
    std::map<std::string, std::string>& versionFiles, const LaunchLogSink& sink);

// Writes every version of the map, each replacing its file only when complete.
std::optional<model::LaunchError> installVersions(
    vantor::filesystem::base_filesystem& filesystem, const vantor::filesystem::path& versionsFolder,
    const std::map<std::string, std::string>& versionFiles, const LaunchLogSink& sink);

}  // namespace tarvelund_java
