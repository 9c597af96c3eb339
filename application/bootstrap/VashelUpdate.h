#pragma once
// Bringing a component folder to a release of the content service: the
// release manifest (checked by SHA-1), the folder's scan, downloads into a
// staging folder (each checked by SHA-1), the planned file operations, and
// the ".version" file last. Also the single-file form the self-update uses.
// Runs on the main thread, which it blocks while the net queue's worker
// downloads; the callbacks are called from both threads.

#include <functional>
#include <string>

#include "application/bootstrap/ProgressWindow.h"
#include "application/bootstrap/UpdateConfiguration.h"
#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/base_filesystem.h"

namespace bootstrap {

using ProgressCallback = std::function<void(double percent)>;
using StepTextCallback = std::function<void(const std::string& text)>;

inline constexpr int kDownloadRetries = 3;

// Why a component update failed, for the user's message.
enum class UpdateFailure {
    None,
    Other,
    // The disk holding the staging or the component folder has too little
    // free space for the planned files (checked before anything is placed),
    // or a file could not be placed for want of it.
    SpaceShort,
};

// What a component update tells its caller beyond success.
struct ComponentUpdateResult {
    UpdateFailure failure = UpdateFailure::None;
    // The release manifest's text, once fetched and checked.
    std::string manifestText;
};

bool updateComponentFolder(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                           const ChosenRelease& release,
                           const vantor::filesystem::path& targetFolder,
                           const vantor::filesystem::path& stagingFolder, ProgressCallback progress,
                           StepTextCallback stepText, ComponentUpdateResult* result = nullptr);

// The SHA-1 cache of a component folder's scans: beside the staging folder.
vantor::filesystem::path sha1CacheFileFor(const vantor::filesystem::path& targetFolder,
                                          const vantor::filesystem::path& stagingFolder);

bool updateSingleFile(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                      const ChosenRelease& release, const std::string& fileInRelease,
                      const vantor::filesystem::path& destination, ProgressCallback progress,
                      StepTextCallback stepText);

// updateComponentFolder driven through the progress window, then the
// release's manifest kept as the folder's release record and its version
// name written to the folder's ".version".
bool UpdateVashelComponent(vantor::net::NetQueue& queue, vantor::filesystem::base_filesystem& fs,
                           const ChosenRelease& release, const std::string& displayName,
                           const vantor::filesystem::path& targetFolder,
                           const vantor::filesystem::path& stagingFolder, ProgressWindow& window,
                           UpdateFailure* failure = nullptr);

}  // namespace bootstrap
