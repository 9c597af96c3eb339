#pragma once
// The file objects of one launch that the starter checks, downloads and
// installs: a library (or native archive), the client jar and the logging
// configuration. Plain values once built; shared read-only between the
// launch's threads.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/model/LaunchError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelund_java {

class Downloadable;

class GameLibrary {
public:
    GameLibrary(vantor::filesystem::path relativePath, bool native,
                std::vector<std::string> excludes, std::optional<std::uint64_t> size,
                std::optional<std::string> sha1, std::optional<std::string> url);

    // group:artifact:version (dots of the group become folders) and the
    // classifier give group/artifact/version/artifact-version[-classifier].jar
    // below the libraries folder; empty for coordinates that do not fit or
    // that would leave the folder.
    static vantor::filesystem::path toPath(const std::string& coordinates,
                                           const std::string& classifier);

    // Below the libraries folder.
    vantor::filesystem::path path() const { return path_; }
    // A native archive is unpacked instead of going on the class path.
    bool isNative() const { return native_; }
    const std::vector<std::string>& excludes() const { return excludes_; }
    std::optional<std::uint64_t> size() const { return size_; }
    std::optional<std::string> sha1() const { return sha1_; }
    // The version's address, or the default library repository's.
    std::string url() const;
    // False for every entry of a library that is not native, and for entries
    // that begin with one of the excluded prefixes.
    bool shouldExtract(const std::string& entryName) const;

    // The library's archive below the libraries folder.
    std::shared_ptr<Downloadable> makeDownloadable(
        const vantor::filesystem::path& librariesFolder) const;

private:
    vantor::filesystem::path path_;
    bool native_;
    std::vector<std::string> excludes_;
    std::optional<std::uint64_t> size_;
    std::optional<std::string> sha1_;
    std::optional<std::string> url_;
};

class GameJar {
public:
    GameJar(std::string versionId, vantor::filesystem::path relativePath,
            std::optional<std::uint64_t> size, std::optional<std::string> statedUrl,
            std::optional<std::string> sha1);

    // The version's address, or the old folder of client jars.
    std::string url() const;
    std::shared_ptr<Downloadable> makeDownloadable(
        const vantor::filesystem::path& versionsFolder) const;

    const std::string versionId;
    // Below the versions folder: id/id.jar.
    const vantor::filesystem::path relativePath;
    const std::optional<std::uint64_t> size;
    const std::optional<std::string> statedUrl;
    const std::optional<std::string> sha1;
};

// The log configuration of a launch. setCustomFile runs on the launch's
// thread before the configuration is shared.
class LoggerConfig {
public:
    LoggerConfig(std::string id, vantor::filesystem::base_filesystem& filesystem,
                 std::optional<std::uint64_t> size, std::string url,
                 std::optional<std::string> sha1, std::string argumentTemplate);

    // A file named by the user's profile instead of the version's; refused
    // (LOG_CONFIG_NOT_A_FILE) when it is not a regular file.
    std::optional<model::LaunchError> setCustomFile(vantor::filesystem::path file, bool isXml);

    std::shared_ptr<Downloadable> makeDownloadable(const vantor::filesystem::path& folder) const;
    // The template with every ${path} replaced by the file in use (the custom
    // file, or the version's below the folder), taken literally.
    std::string argument(vantor::filesystem::path folder) const;

    std::string id;
    vantor::filesystem::base_filesystem* filesystem;
    // Below the log configuration folder.
    vantor::filesystem::path path;
    std::optional<std::uint64_t> size;
    std::string url;
    std::optional<std::string> sha1;
    std::string argumentTemplate;
    std::optional<vantor::filesystem::path> customFile;
    // Whether the game writes its log as XML events with the file in use.
    bool writesXml = true;
};

}  // namespace tarvelund_java
