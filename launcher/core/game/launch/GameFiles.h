#pragma once
// The file objects of one launch that the starter checks, downloads and
// installs: a library (or native archive), the client jar and the logging
// configuration. Plain values once built; shared read-only between the
// launch's threads.

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/utils/filesystem/path.h"
#include "launcher/core/model/LaunchError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelund_java {

class GameLibrary {
public:
    GameLibrary(vantor::filesystem::path relativePath, bool native,
                std::vector<std::string> exclude, std::optional<std::uint64_t> size,
                std::optional<std::string> sha1, std::optional<std::string> url);

    // group:artifact:version (dots of the group become folders) and the
    // classifier give group/artifact/version/artifact-version[-classifier].jar
    // below the libraries folder; empty for coordinates that do not fit or
    // that would leave the folder.
    static vantor::filesystem::path toPath(const std::string& coordinates,
                                           const std::string& classifier);

    const vantor::filesystem::path relativePath;
    const bool native;
    const std::vector<std::string> exclude;
    const std::optional<std::uint64_t> size;
    const std::optional<std::string> sha1;
    const std::optional<std::string> url;
};

class GameJar {
public:
    GameJar(std::string versionId, vantor::filesystem::path relativePath,
            std::optional<std::uint64_t> size, std::optional<std::string> url,
            std::optional<std::string> sha1);

    const std::string versionId;
    const vantor::filesystem::path relativePath;
    const std::optional<std::uint64_t> size;
    const std::optional<std::string> url;
    const std::optional<std::string> sha1;
};

// The log configuration of a launch. setCustomConfig runs on the launch's
// thread before the configuration is shared.
class LoggerConfig {
public:
    LoggerConfig(std::string id, vantor::filesystem::base_filesystem& filesystem,
                 std::optional<std::uint64_t> size, std::string url,
                 std::optional<std::string> sha1, std::string argument);

    // A file named by the user's profile instead of the version's; refused
    // (LOG_CONFIG_NOT_A_FILE) when it is not a regular file.
    std::optional<model::LaunchError> setCustomConfig(const vantor::filesystem::path& file,
                                                      bool xml);

    std::string id;
    vantor::filesystem::base_filesystem* filesystem;
    vantor::filesystem::path path;
    std::optional<std::uint64_t> size;
    std::string url;
    std::optional<std::string> sha1;
    std::string argument;
    std::optional<vantor::filesystem::path> customConfig;
    bool isXml = true;
};

}  // namespace tarvelund_java
