#pragma once
// The versions model: the running core and bootstrap, and the update channels.

#include <optional>
#include <string>
#include <vector>

namespace model {

struct VersionInfo {
    VersionInfo() = default;
    VersionInfo(std::string versionName, std::string commitId, std::string buildTime)
        : name(std::move(versionName)), commit(std::move(commitId)), time(std::move(buildTime)) {}

    std::string name;
    std::string commit;
    std::string time;
    bool updateAvailable = false;
    std::optional<std::string> upstreamVersion;
};

struct Versions {
    VersionInfo core;
    std::optional<VersionInfo> bootstrap;
    std::vector<std::string> availableChannels;
};

}  // namespace model
