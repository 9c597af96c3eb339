/*
 * Tells whether a component folder still holds the release recorded in it. The record is the
 * release manifest stored in the folder itself; the check parses it, scans the files on disk and
 * compares the two. Without a usable record the answer is Unknown, so the record has to be written
 * before a later check can tell more.
 */
#include "application/bootstrap/InstalledRelease.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "common/src/vashel/LocalScan.h"
#include "common/src/vashel/ReleasePlan.h"

namespace bootstrap {

using vantor::filesystem::path;

InstalledCheck checkInstalledComponent(vantor::filesystem::base_filesystem& fs, const path& folder,
                                       const path& cacheFile) {
    std::string text;
    if (std::error_code ec = vantor::filesystem::load_file(fs, folder / kReleaseRecordName, text)) {
        // A missing record is ordinary and passes without a warning; other read errors are logged,
        // though both give Unknown.
        if (ec != std::errc::no_such_file_or_directory) {
            LOG_WARNING(update) << "The release record of " << folder
                                << " cannot be read: " << ec.message();
        }
        return InstalledCheck::Unknown;
    }
    const vashel::release recorded = vashel::parse_release(text);
    if (!recorded.valid) {
        LOG_WARNING(update) << "The release record of " << folder << " is not a release manifest";
        return InstalledCheck::Unknown;
    }
    std::error_code ec;
    const vashel::release current = vashel::scan_local_files(fs, folder, cacheFile, ec);
    if (!current.valid) {
        LOG_WARNING(update) << "Inspection of " << folder << " failed: " << ec.message();
        // A failed scan counts as Differs, not Unknown, because a valid record exists that the
        // folder could not be shown to meet.
        return InstalledCheck::Differs;
    }
    // Only recorded files are looked up, so extra files in the folder do not change the answer.
    // The first missing or different file ends the check.
    for (const auto& [file, entry] : recorded.files) {
        const auto found = current.files.find(file);
        if (found == current.files.end()) {
            LOG_WARNING(update) << "The installed file " << file.generic_string() << " of "
                                << folder << " is missing";
            return InstalledCheck::Differs;
        }
        if (found->second.size != entry.size ||
            !utils::equalsIgnoreCase(found->second.sha1, entry.sha1)) {
            LOG_WARNING(update) << "The installed file " << file.generic_string() << " of "
                                << folder << " differs from its release";
            return InstalledCheck::Differs;
        }
    }
    return InstalledCheck::Matches;
}

bool recordInstalledRelease(vantor::filesystem::base_filesystem& fs, const path& folder,
                            const std::string& manifestText, std::error_code& ec) {
    // The text is stored as given, without parsing; text that is not a manifest makes the next
    // check answer Unknown.
    return fs.write_file_atomic(folder / kReleaseRecordName, manifestText, ec,
                                {.temporary_suffix = ".part"});
}

}  // namespace bootstrap
