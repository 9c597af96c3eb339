/*
 * Brings the version files on disk in line with the resolved texts in two steps that share one map
 * from version id to text. The check runs first and reduces the map to the versions that need
 * writing, deleting differing copies on the way; the installation then writes whatever the map
 * still holds. Both stop at the first failure and return it as a launch error, leaving the work
 * done so far in place.
 */
#include "launcher/core/game/starter/VersionInstallation.h"

#include "common/src/vashel/FileDigest.h"
#include "common/src/vashel/Sha1.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;
using model::LaunchError;
using model::LaunchErrors;
using Level = LogEntry::Level;

fs::path versionFilePath(const fs::path& versionsFolder, const std::string& id) {
    return versionsFolder / fs::path(id) / fs::path(id + ".json");
}

std::optional<LaunchError> checkInstallations(fs::base_filesystem& filesystem,
                                              const fs::path& versionsFolder,
                                              std::map<std::string, std::string>& versionFiles,
                                              const LaunchLogSink& sink) {
    sinkLine(sink, Level::Info, "Checking installations.");
    std::map<std::string, std::string> toCheck;
    // The caller's map is emptied here and refilled only with versions to install. After an error
    // return it therefore lacks the versions not yet examined and can't serve as a complete list.
    toCheck.swap(versionFiles);
    for (auto& [id, text] : toCheck) {
        const fs::path path = versionFilePath(versionsFolder, id);
        const std::string described = id + " (" + path.nativeString() + ")";
        std::error_code ec;
        const fs::file_status status = filesystem.status(path, ec);
        if (status.type == fs::file_type::regular) {
            // The digest is taken over the same text installVersions writes, so a single changed
            // byte in the installed file makes it count as different.
            const std::string expected = vashel::sha1Hex(text);
            const std::string actual = vashel::sha1_of_file(filesystem, path).value_or("");
            if (expected == actual) {
                continue;
            }
            sinkLine(sink, Level::Warn,
                     "Local installation of " + described + " has wrong hash; expected " +
                         expected + " but got " + actual);
            // The differing copy must be gone before its version is listed for installation; if it
            // can't be deleted, the launch gets the error instead.
            if (!filesystem.remove_all(path, ec)) {
                sinkLine(
                    sink, Level::Error,
                    "Couldn't delete Local installation of " + described + ": " + ec.message());
                LaunchError error(LaunchErrors::CANT_DELETE_CORRUPT_FILE);
                error.setFile(path, filesystem)
                    .addDetails(ec)
                    .addDetails("File hash should be " + expected + " but was " + actual);
                return error;
            }
            sinkLine(sink, Level::Info, "Deleted Local installation of " + described);
            // Moving the text out is fine because toCheck is local and this entry isn't read
            // again.
            versionFiles.emplace(id, std::move(text));
        } else if (ec) {
            sinkLine(sink, Level::Error,
                     "Couldn't check Local installation of " + described + ": " + ec.message());
            LaunchError error(LaunchErrors::CANT_ACCESS_FILE);
            error.setFile(path, filesystem).addDetails(ec);
            return error;
        } else if (fs::is_missing(status.type)) {
            versionFiles.emplace(id, std::move(text));
        } else {
            // Something other than a regular file, such as a folder of that name, is neither
            // deleted nor replaced.
            sinkLine(sink, Level::Error,
                     "Local installation of " + described + " isn't a valid file.");
            LaunchError error(LaunchErrors::CANT_ACCESS_FILE);
            error.setFile(path, filesystem);
            return error;
        }
    }
    return std::nullopt;
}

std::optional<LaunchError> installVersions(fs::base_filesystem& filesystem,
                                           const fs::path& versionsFolder,
                                           const std::map<std::string, std::string>& versionFiles,
                                           const LaunchLogSink& sink) {
    sinkLine(sink, Level::Debug, "Installing versions!");
    // The map is ordered by id, so a failure leaves the versions with smaller ids installed and
    // the later ones untouched.
    for (const auto& [id, text] : versionFiles) {
        const fs::path path = versionFilePath(versionsFolder, id);
        std::error_code ec;
        // Makes the version's own folder, which a first installation doesn't have yet.
        if (!filesystem.create_directories(path.parent_path(), ec)) {
            LaunchError error(LaunchErrors::CANT_CREATE_DIRECTORY);
            error.setFile(path, filesystem).addDetails(ec);
            return error;
        }
        if (!filesystem.write_file_atomic(path, text, ec)) {
            LaunchError error(LaunchErrors::FAILED_TO_INSTALL_VERSION);
            error.setFile(path, filesystem).addDetails(ec).addDetails("Writing to file.");
            return error;
        }
        sinkLine(sink, Level::Info, "Installed " + id + " to " + path.nativeString());
    }
    return std::nullopt;
}

}  // namespace tarvelund_java
