/*
 * Two plain records, one nested in the other, whose fields are named a second time in the
 * reflection lines at the end; a field added to a struct has to be added there as well.
 */
#pragma once
// The versions model: the running core and bootstrap, and the update channels.

#include <optional>
#include <string>
#include <vector>
#include "common/src/reflection/Reflection.h"

namespace model {

struct VersionInfo : reflection::ReflectedStruct {
    // Spelled out because the three-argument constructor suppresses the implicit one, which
    // Versions::core needs.
    VersionInfo() = default;
    VersionInfo(std::string versionName, std::string commitId, std::string buildTime)
        : name(std::move(versionName)), commit(std::move(commitId)), time(std::move(buildTime)) {}

    std::string name;
    std::string commit;
    std::string time;
    bool updateAvailable = false;
    std::optional<std::string> upstreamVersion;
};

struct Versions : reflection::ReflectedStruct {
    VersionInfo core;
    std::optional<VersionInfo> bootstrap;
    std::vector<std::string> availableChannels;
};

}  // namespace model

VANTOR_REFLECT_RECORD(model::VersionInfo, name, commit, time, updateAvailable, upstreamVersion)
VANTOR_REFLECT_RECORD(model::Versions, core, bootstrap, availableChannels)
