#pragma once
// The version manifest of the metadata service: the newest version id per
// release type and every published version.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/VersionFile.h"

#include <map>
#include <string>
#include <vector>

namespace model::tarvelund_java {

struct VersionManifest {
    std::map<std::string, std::string> latest;
    std::vector<VersionManifestEntry> versions;
};

}  // namespace model::tarvelund_java

VANTOR_REFLECT_RECORD(model::tarvelund_java::VersionManifest, latest, versions)
