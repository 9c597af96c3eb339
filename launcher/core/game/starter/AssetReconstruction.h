#pragma once
// Rebuilds an asset folder that older versions read their assets from (the
// index's "virtual" folder, or the game directory's "resources"): every object
// copied from the object store to each of its names. Nothing here fails a
// launch; copy errors leave names missing.
//
// Threads: the launch's start thread; the index does not change any more.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/game/launch/AssetIndex.h"
#include "launcher/core/game/launch/LaunchLogSink.h"

#include <set>

namespace tarvelund_java {

// Every regular file below the folder; empty when it is not there.
std::set<vantor::filesystem::path> listExistingAssetFiles(
    vantor::filesystem::base_filesystem& filesystem, const vantor::filesystem::path& folder);

// Copies every object of the index below assetsFolder/"objects" to each of its
// names below the folder; with removeStale, files no name lists go.
void reconstructAssetFolder(vantor::filesystem::base_filesystem& filesystem,
                            const AssetIndex& index, const vantor::filesystem::path& assetsFolder,
                            const vantor::filesystem::path& folder, bool removeStale,
                            const LaunchLogSink& sink);

}  // namespace tarvelund_java
