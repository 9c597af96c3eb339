#include "launcher/core/game/launch/GameFiles.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/SafeNames.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;

GameLibrary::GameLibrary(fs::path relativePath, bool native, std::vector<std::string> exclude,
                         std::optional<std::uint64_t> size, std::optional<std::string> sha1,
                         std::optional<std::string> url)
    : relativePath(std::move(relativePath)),
      native(native),
      exclude(std::move(exclude)),
      size(size),
      sha1(std::move(sha1)),
      url(std::move(url)) {}

fs::path GameLibrary::toPath(const std::string& coordinates, const std::string& classifier) {
    const auto first = coordinates.find(':');
    const auto second = first == std::string::npos ? first : coordinates.find(':', first + 1);
    const bool threeParts =
        second != std::string::npos && coordinates.find(':', second + 1) == std::string::npos;
    if (!threeParts || !launch::isSafeLibraryCoordinates(coordinates) ||
        (!classifier.empty() && !launch::isSafePathComponent(classifier))) {
        LOG_BREADCRUMB(Error, game) << "Invalid library coordinates '" << coordinates
                                    << "' with classifier '" << classifier << "'";
        REPORT_EVENT(Error) << "Invalid library coordinates";
        return {};
    }
    std::string group = coordinates.substr(0, first);
    const std::string artifact = coordinates.substr(first + 1, second - first - 1);
    const std::string version = coordinates.substr(second + 1);
    fs::path result;
    std::size_t start = 0;
    while (true) {
        const auto dot = group.find('.', start);
        const std::string folder =
            group.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!launch::isSafePathComponent(folder)) {
            LOG_BREADCRUMB(Error, game) << "Invalid library group '" << group << "'";
            return {};
        }
        result /= fs::path(folder);
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    std::string file = artifact + "-" + version;
    if (!classifier.empty()) {
        file += "-" + classifier;
    }
    return result / artifact / version / (file + ".jar");
}

GameJar::GameJar(std::string versionId, fs::path relativePath, std::optional<std::uint64_t> size,
                 std::optional<std::string> url, std::optional<std::string> sha1)
    : versionId(std::move(versionId)),
      relativePath(std::move(relativePath)),
      size(size),
      url(std::move(url)),
      sha1(std::move(sha1)) {}

LoggerConfig::LoggerConfig(std::string id, fs::base_filesystem& filesystem,
                           std::optional<std::uint64_t> size, std::string url,
                           std::optional<std::string> sha1, std::string argument)
    : id(std::move(id)),
      filesystem(&filesystem),
      path(fs::path::parseComponents(this->id)),
      size(size),
      url(std::move(url)),
      sha1(std::move(sha1)),
      argument(std::move(argument)) {}

std::optional<model::LaunchError> LoggerConfig::setCustomConfig(const fs::path& file, bool xml) {
    std::error_code ec;
    if (filesystem->status(file, ec).type != fs::file_type::regular) {
        return model::LaunchError(model::LaunchErrors::LOG_CONFIG_NOT_A_FILE)
            .setFile(file, *filesystem);
    }
    customConfig = file;
    isXml = xml;
    return std::nullopt;
}

}  // namespace tarvelund_java
