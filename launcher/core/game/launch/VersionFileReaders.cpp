/*
 * Builds library, log configuration, game jar and asset index objects from version file entries.
 * readLibraries and readLogConfig can reject an entry: they return an object, a CORRUPT_VERSION
 * error, or neither when the entry is to be left out. makeGameJar and makeAssetIndex have no error
 * result and return an object even when the download details are missing. sizeOrNone and
 * textOrNone turn 0 and empty text into absent values on the way.
 */
#include "launcher/core/game/launch/VersionFileReaders.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/SafeNames.h"

namespace tarvelund_java {

namespace fs = vantor::filesystem;
using model::LaunchError;
using model::LaunchErrors;
using model::tarvelund_java::LibraryArtifact;

namespace {

LaunchError corruptVersion(const std::string& details) {
    LaunchError error(LaunchErrors::CORRUPT_VERSION);
    error.addDetails(details);
    return error;
}

// A size of 0 counts as not given: 0 becomes absent, 512 stays 512.
std::optional<std::uint64_t> sizeOrNone(std::uint64_t size) {
    return size == 0 ? std::nullopt : std::optional<std::uint64_t>(size);
}

std::optional<std::string> textOrNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

// Derives the path from name and classifier first, then takes size, sha1 and url from the
// classifier's artifact or the main artifact. Without downloads only a url can be formed, from the
// library's own base; without that base too, all three stay absent.
LibraryRead readLibraries(const model::tarvelund_java::Library& library) {
    if (library.name.empty()) {
        return {nullptr,
                corruptVersion("Missing or invalid type for libraries[*].name (should be string)")};
    }
    const std::string& classifier = library.nativesClassifier;
    std::vector<std::string> exclude;
    // Exclusions are taken over only together with a natives classifier; otherwise the list stays
    // empty.
    if (!classifier.empty() && library.extract) {
        exclude = library.extract->exclude;
    }
    fs::path relativePath = GameLibrary::toPath(library.name, classifier);
    // A name that yields no path leaves the entry out without an error.
    if (relativePath.empty()) {
        return {};
    }
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha1;
    std::optional<std::string> url;
    if (library.downloads) {
        const LibraryArtifact* artifact = &library.downloads->artifact;
        std::string label = "libraries[*].artifact";
        // A library with natives is read from its classifier's artifact instead of the main one.
        // With an empty classifier there is nothing to pick, so the entry is left out.
        if (!library.natives.empty()) {
            if (classifier.empty()) {
                return {};
            }
            // Begins with the quote that closes the key name, because both messages below open
            // that quote and leave it open.
            const std::string required =
                "' on libraries[*].downloads (should be object, required as there's a classifier) "
                "in library " +
                library.name;
            if (!library.downloads->classifiers) {
                return {nullptr, corruptVersion("Missing key 'classifiers" + required)};
            }
            const auto found = library.downloads->classifiers->find(classifier);
            if (found == library.downloads->classifiers->end()) {
                return {nullptr, corruptVersion("Missing key '" + classifier + required)};
            }
            // Artifact and label change together, so that the checks below name the entry they
            // really looked at.
            artifact = &found->second;
            label = "libraries[*].classifiers." + classifier;
        }
        // Once downloads are present, size and sha1 are mandatory, and 0 or an empty text counts
        // as missing.
        if (artifact->size == 0) {
            return {nullptr, corruptVersion("Missing 'size' on " + label +
                                            " (should be int) in library " + library.name)};
        }
        if (artifact->sha1.empty()) {
            return {nullptr, corruptVersion("Missing 'sha1' on " + label +
                                            " (should be string) in library " + library.name)};
        }
        size = artifact->size;
        sha1 = artifact->sha1;
        // Unlike size and sha1, a missing url does not reject the entry: it is logged and
        // reported, and reading goes on.
        if (artifact->url.empty()) {
            LOG_BREADCRUMB(Error, game) << "Missing 'url' on " << label
                                        << " (should be string) in library " << library.name;
            REPORT_EVENT(Error) << "Failed to extract url";
        }
        url = artifact->url;
    } else if (library.url) {
        // The two texts are joined with nothing in between, so the base has to bring its own
        // trailing "/". The path must still be intact here; it is moved away only in the return
        // below.
        url = *library.url + relativePath.generic_string();
    }
    return {std::make_shared<const GameLibrary>(std::move(relativePath), !classifier.empty(),
                                                std::move(exclude), size, std::move(sha1),
                                                std::move(url)),
            std::nullopt};
}

// A log configuration of another type is no error, only left out. For the supported type, a
// missing file, a missing argument or an unusable id rejects the entry.
LogConfigRead readLogConfig(const model::tarvelund_java::LoggingConfiguration& entry,
                            const std::string& side, fs::base_filesystem& filesystem) {
    if (entry.type != "log4j2-xml") {
        LOG_INFO(game) << "Ignored incompatible log config '" << entry.type << "'";
        return {};
    }
    // The id check and the result below dereference entry.file, so this test has to come before
    // them.
    if (!entry.file) {
        return {nullptr, corruptVersion("Missing or invalid type for logging." + side +
                                        ".file (should be object)")};
    }
    if (entry.argument.empty()) {
        return {nullptr, corruptVersion("Missing or invalid type for logging." + side +
                                        ".argument (should be string)")};
    }
    // The id names the file below the launch's log-configuration folder.
    if (!launch::isSafePathComponent(entry.file->id)) {
        LOG_BREADCRUMB(Error, game) << "Invalid log config id '" << entry.file->id << "'";
        return {nullptr,
                corruptVersion("Invalid logging." + side + ".file.id '" + entry.file->id + "'")};
    }
    return {std::make_shared<LoggerConfig>(entry.file->id, filesystem, sizeOrNone(entry.file->size),
                                           entry.file->url, textOrNone(entry.file->sha1),
                                           entry.argument),
            std::nullopt};
}

std::shared_ptr<GameJar> makeGameJar(
    const std::string& versionId,
    const std::optional<model::tarvelund_java::DownloadInfo>& download) {
    // Version "1.20" gives the path 1.20/1.20.jar.
    fs::path relativePath = fs::path(versionId) / (versionId + ".jar");
    if (!download) {
        return std::make_shared<GameJar>(versionId, std::move(relativePath), std::nullopt,
                                         std::nullopt, std::nullopt);
    }
    // The url goes before the sha1 here, while AssetIndex below takes the sha1 first. Both are
    // optional texts, so a swap would compile unnoticed.
    return std::make_shared<GameJar>(versionId, std::move(relativePath), sizeOrNone(download->size),
                                     textOrNone(download->url), textOrNone(download->sha1));
}

std::shared_ptr<AssetIndex> makeAssetIndex(
    const std::string& id, const std::optional<model::tarvelund_java::AssetIndexInfo>& info,
    const std::string& legacyIndexBase) {
    if (!info) {
        return std::make_shared<AssetIndex>(id, std::nullopt, std::nullopt, std::nullopt,
                                            legacyIndexBase);
    }
    return std::make_shared<AssetIndex>(id, sizeOrNone(info->size), textOrNone(info->sha1),
                                        textOrNone(info->url), legacyIndexBase);
}

}  // namespace tarvelund_java
