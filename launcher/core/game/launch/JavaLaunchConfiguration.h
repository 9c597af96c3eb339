#pragma once
// The merged launch data of a Java game version and its "inheritsFrom"
// ancestors. A plain value owned by one launch; never read or written as JSON.

#include "launcher/core/model/VersionFile.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_java {

struct JavaLaunchConfiguration {
    Arguments arguments;
    std::optional<AssetIndexInfo> assetIndex;
    std::optional<std::map<std::string, DownloadInfo>> downloads;
    std::vector<Library> libraries;
    std::optional<std::map<std::string, LoggingConfiguration>> logging;
    std::string mainClass;
    std::optional<std::string> jar;
    std::vector<Rule> rules;
    std::string id;
    std::string type;
    std::optional<std::string> tarvelundArguments;
    std::optional<std::string> assets;

    // Merges one version over what its ancestors gave: argument entries are
    // appended, libraries put in front, everything else the version has
    // replaces. The merge cannot fail; the result is always empty.
    std::optional<std::string> applyVersion(const GameVersion& version);
};

}  // namespace model::tarvelund_java
