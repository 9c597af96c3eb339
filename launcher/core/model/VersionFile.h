#pragma once
// Records of a Java game version file and of the version manifest's entries.

#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_java {

struct DownloadInfo {
    std::string sha1;
    std::uint64_t size = 0;
    std::string url;
};

struct IdentifiedDownload : DownloadInfo {
    std::string id;
};

struct LibraryArtifact : DownloadInfo {
    std::string path;
};

struct AssetIndexInfo : IdentifiedDownload {
    std::uint64_t totalSize = 0;
};

struct RuleOs {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> arch;
};

struct Rule {
    RuleAction action = RuleAction::Allow;
    RuleOs os;
    std::map<std::string, bool> features;
};

struct ArgumentEntry {
    std::vector<Rule> rules;
    std::vector<std::string> value;
};

struct Arguments {
    std::vector<ArgumentEntry> game;
    std::vector<ArgumentEntry> jvm;
};

struct LibraryDownloads {
    LibraryArtifact artifact;
    std::optional<std::map<std::string, LibraryArtifact>> classifiers;
};

struct ExtractRules {
    std::vector<std::string> exclude;
};

struct Library {
    std::string name;
    std::optional<LibraryDownloads> downloads;
    std::map<std::string, std::string> natives;
    std::optional<ExtractRules> extract;
    std::vector<Rule> rules;
    std::optional<std::string> url;
    // Resolved for the running system when a launch is built; never in JSON.
    std::string nativesClassifier;
};

struct LoggingConfiguration {
    std::string argument;
    std::optional<IdentifiedDownload> file;
    std::string type;
};

struct VersionManifestEntry {
    std::string id;
    std::string time;
    std::string releaseTime;
    std::string type;
    std::optional<std::string> url;
};

struct GameVersion : VersionManifestEntry {
    Arguments arguments;
    std::optional<std::string> tarvelundArguments;
    std::optional<std::string> assets;
    std::optional<AssetIndexInfo> assetIndex;
    std::optional<std::map<std::string, DownloadInfo>> downloads;
    std::vector<Library> libraries;
    std::optional<std::map<std::string, LoggingConfiguration>> logging;
    std::string mainClass;
    std::int32_t minimumLauncherVersion = 0;
    std::optional<std::string> inheritsFrom;
    std::optional<std::string> jar;
    std::vector<Rule> rules;
};

}  // namespace model::tarvelund_java
