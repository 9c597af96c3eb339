/*
 * Brings a folder of named asset files in line with an asset index. The files already there are
 * listed first, then each object is copied from the store to its names, and every name handled is
 * struck from that list. What is left on the list belongs to no name and is deleted if the caller
 * asks for it. File system errors are dropped, so the work goes on with the next name.
 */
#include "launcher/core/game/starter/AssetReconstruction.h"

#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "launcher/core/game/launch/SafeNames.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;

std::set<fs::path> listExistingAssetFiles(fs::base_filesystem& filesystem, const fs::path& folder) {
    std::set<fs::path> files;
    std::error_code ec;
    // A missing folder, or a path that is no directory, gives the empty set.
    if (filesystem.status(folder, ec).type != fs::file_type::directory) {
        return files;
    }
    for (fs::recursive_directory_iterator it(filesystem, folder, ec); !it.is_over(); ++it) {
        if (it->taken().status.type == fs::file_type::regular) {
            files.insert(it->path());
        }
    }
    return files;
}

void reconstructAssetFolder(fs::base_filesystem& filesystem, const AssetIndex& index,
                            const fs::path& assetsFolder, const fs::path& folder, bool removeStale,
                            const LaunchLogSink& sink) {
    std::set<fs::path> existing = listExistingAssetFiles(filesystem, folder);
    for (const auto& object : index.objects()) {
        const fs::path source =
            assetsFolder / "objects" / fs::path::parseComponents(object->objectPath);
        for (const auto& name : object->names) {
            // The index reader admits only plain relative names; a name that
            // is anything else is not written.
            if (name.is_absolute() || !launch::isSafeRelativePath(name.generic_string())) {
                continue;
            }
            const fs::path destination = folder / name;
            sinkLine(sink, LogEntry::Level::Debug,
                     "Asset " + source.nativeString() + " to " + destination.nativeString());
            std::error_code ignored;
            filesystem.create_directories(destination.parent_path(), ignored);
            // symlink_status looks at the entry itself, so a link, even a dangling one, is removed
            // here and the copy does not write through it.
            if (!fs::is_missing(filesystem.symlink_status(destination, ignored).type)) {
                filesystem.remove(destination, ignored);
            }
            filesystem.copy_file(source, destination, true, ignored);
            // Struck out whether or not the copy worked; the set then holds just the files that no
            // admitted name claims.
            existing.erase(destination);
        }
    }
    if (!removeStale) {
        return;
    }
    for (const auto& stale : existing) {
        std::error_code ignored;
        filesystem.remove(stale, ignored);
        sinkLine(sink, LogEntry::Level::Debug, "Asset " + stale.nativeString() + " removed.");
    }
}

}  // namespace tarvelund_java
