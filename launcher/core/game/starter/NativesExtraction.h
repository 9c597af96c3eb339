#pragma once
// Unpacks a native library's archive into a launch's natives folder. Entry
// names that would leave the folder (rooted, "..", drive letters, backslashes)
// and symbolic-link entries are skipped, never written.
//
// Threads: any; one call per archive at a time. Reads the archive with
// minizip and writes every file whole beside its place before renaming it in.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/launch/GameFiles.h"
#include "launcher/core/game/launch/LaunchLogSink.h"
#include "launcher/core/model/LaunchError.h"

#include <optional>
#include <string>

namespace tarvelund_java {

std::optional<model::LaunchError> extractArchive(vantor::filesystem::base_filesystem& filesystem,
                                                 const vantor::filesystem::path& archive,
                                                 const GameLibrary& library,
                                                 const vantor::filesystem::path& nativesDirectory,
                                                 const LaunchLogSink& sink);

// A "/"-separated name below the folder: no root, drive, backslash or "..".
bool isSafeArchiveEntryName(const std::string& name);

}  // namespace tarvelund_java
