#pragma once
// The release a component folder was last brought to, kept inside the folder
// as ".release" (the release manifest's text), and the check of the folder's
// files against it before the bootstrap loads or runs anything from it: a
// damaged file (cut short, overwritten) must be repaired, never loaded.
// Runs on the main thread; the scan hashes on the SHA-1 pool, and its cache
// makes a check of an unchanged folder a look at each file's size and time.

#include <string>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace bootstrap {

inline constexpr const char* kReleaseRecordName = ".release";

enum class InstalledCheck {
    // Every file of the recorded release is there with its content.
    Matches,
    // A file of the recorded release is missing or has other content.
    Differs,
    // No record (an older install, or none yet): nothing to check against.
    Unknown,
};

InstalledCheck checkInstalledComponent(vantor::filesystem::base_filesystem& fs,
                                       const vantor::filesystem::path& folder,
                                       const vantor::filesystem::path& cacheFile);

// Keeps the manifest text as the folder's record; false with ec on failure.
bool recordInstalledRelease(vantor::filesystem::base_filesystem& fs,
                            const vantor::filesystem::path& folder, const std::string& manifestText,
                            std::error_code& ec);

}  // namespace bootstrap
