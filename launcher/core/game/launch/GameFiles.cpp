/*
 * Turns the libraries, client jar and log configuration of a launch into Downloadables by settling
 * the address and local path of each. A stated address wins for libraries and the client jar;
 * otherwise one is built from a base address and the relative path or version id. Library paths
 * come from coordinates whose parts are checked before they become folders. The log configuration
 * also writes the game argument that names the file in use, which may be a custom file in place of
 * the version's.
 */
#include "launcher/core/game/launch/GameFiles.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/tables/BuildSettings.h"
#include "launcher/core/game/launch/Downloadable.h"
#include "launcher/core/game/launch/SafeNames.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;

GameLibrary::GameLibrary(fs::path relativePath, bool native, std::vector<std::string> excludes,
                         std::optional<std::uint64_t> size, std::optional<std::string> sha1,
                         std::optional<std::string> url)
    : path_(std::move(relativePath)),
      native_(native),
      excludes_(std::move(excludes)),
      size_(size),
      sha1_(std::move(sha1)),
      url_(std::move(url)) {}

std::string GameLibrary::url() const {
    if (url_) {
        return *url_;
    }
    // Nothing is put between the two texts, so the repository address has to end with its own
    // slash.
    return std::string(tables::defaultLibraryRepository()) + path_.generic_string_or_dot();
}

// With the prefix META-INF/ the entry META-INF/a.txt is skipped. An entry shorter than a prefix
// does not match it, while an empty prefix would exclude every entry.
bool GameLibrary::shouldExtract(const std::string& entryName) const {
    if (!native_) {
        return false;
    }
    for (const auto& prefix : excludes_) {
        if (entryName.compare(0, prefix.size(), prefix) == 0) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<Downloadable> GameLibrary::makeDownloadable(const fs::path& librariesFolder) const {
    fs::path local = librariesFolder / path_;
    // The name is taken before local is moved into the call below.
    std::string name = local.filename();
    return makeDownloadableFile(url(), std::move(local), std::move(name), size_, sha1_);
}

// For com.foo:bar:1.2 with the classifier x, the result is com/foo/bar/1.2/bar-1.2-x.jar. Callers
// must test for an empty path, which is the only sign of refused input.
fs::path GameLibrary::toPath(const std::string& coordinates, const std::string& classifier) {
    const auto first = coordinates.find(':');
    const auto second = first == std::string::npos ? first : coordinates.find(':', first + 1);
    // Exactly two colons are required: a:b lacks the second, and a:b:c:d has a third, so both are
    // refused.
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
        // Splitting at dots creates new path components, so each is checked by itself; a group
        // such as a..b yields an empty one in the middle.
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
                 std::optional<std::string> statedUrl, std::optional<std::string> sha1)
    : versionId(std::move(versionId)),
      relativePath(std::move(relativePath)),
      size(size),
      statedUrl(std::move(statedUrl)),
      sha1(std::move(sha1)) {}

// Without a stated address, version 1.0 gives the base followed by 1.0/1.0.jar.
std::string GameJar::url() const {
    if (statedUrl) {
        return *statedUrl;
    }
    return std::string(tables::legacyClientJarBase()) + versionId + "/" + versionId + ".jar";
}

std::shared_ptr<Downloadable> GameJar::makeDownloadable(const fs::path& versionsFolder) const {
    return makeDownloadableFile(url(), versionsFolder / relativePath, versionId + ".jar", size,
                                sha1);
}

// path is built from this->id because the parameter has been moved from by then; this relies on id
// being declared before path. The file system is kept as a pointer without ownership and must
// outlive this object.
LoggerConfig::LoggerConfig(std::string id, fs::base_filesystem& filesystem,
                           std::optional<std::uint64_t> size, std::string url,
                           std::optional<std::string> sha1, std::string argumentTemplate)
    : id(std::move(id)),
      filesystem(&filesystem),
      path(fs::path::parseComponents(this->id)),
      size(size),
      url(std::move(url)),
      sha1(std::move(sha1)),
      argumentTemplate(std::move(argumentTemplate)) {}

// A refusal leaves customFile and writesXml as they were, so the configuration used before stays
// in force. A failed status query is refused in the same way as a folder.
std::optional<model::LaunchError> LoggerConfig::setCustomFile(fs::path file, bool isXml) {
    std::error_code ec;
    if (filesystem->status(file, ec).type != fs::file_type::regular) {
        return model::LaunchError(model::LaunchErrors::LOG_CONFIG_NOT_A_FILE)
            .setFile(file, *filesystem);
    }
    customFile = std::move(file);
    writesXml = isXml;
    return std::nullopt;
}

// This concerns the version's own file; a custom file does not change what is downloaded.
std::shared_ptr<Downloadable> LoggerConfig::makeDownloadable(const fs::path& folder) const {
    return makeDownloadableFile(url, folder / path, id, size, sha1);
}

std::string LoggerConfig::argument(fs::path folder) const {
    // A plain text replacement: the path may hold "$" and other characters
    // that a pattern replacement would read as format sequences.
    static constexpr std::string_view placeholder = "${path}";
    const std::string file =
        customFile ? customFile->nativeString() : (folder / path).nativeString();
    std::string result;
    std::size_t start = 0;
    while (true) {
        const auto found = argumentTemplate.find(placeholder, start);
        if (found == std::string::npos) {
            result.append(argumentTemplate, start, std::string::npos);
            return result;
        }
        result.append(argumentTemplate, start, found - start);
        result += file;
        // The search goes on behind the placeholder in the template, not in the result, so a file
        // path that itself holds ${path} is not replaced again. In -Dx=${path} the placeholder is
        // found at 4, and the search resumes at 11, the end of the text.
        start = found + placeholder.size();
    }
}

}  // namespace tarvelund_java
