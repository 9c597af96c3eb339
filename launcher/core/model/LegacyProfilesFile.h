/*
 * Gives the old layout its own record types. Reading takes two passes over the same parsed JSON:
 * the header record yields the version number, and for the old layout the full record is then
 * filled and handed to the conversion. The optional fields tell a missing key from a present one,
 * which steers the conversion of a profile or account.
 */
#pragma once
// The older layout of "launcher_profiles.json" ("profilesFormat" 1), only ever
// read and converted into the current records.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/ProfilesFile.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_java {

// Reads only the layout version of a profiles file.
struct LegacyProfilesFileHeader : reflection::ReflectedStruct {
    LauncherVersion launcherVersion;
};

struct LegacyProfile : ConfigurationBase {
    // A missing list and a list without "snapshot" differ: a profile with no fixed version can
    // become the latest-release one only when the list is missing.
    std::optional<std::vector<std::string>> allowedReleaseTypes;
    std::optional<bool> useFennowCrashService;
    std::optional<std::string> launcherVisibilityOnGameClose;
};

struct LegacyAuthenticationEntry : reflection::ReflectedStruct {
    std::optional<std::string> displayName;
    std::optional<std::string> accessToken;
    // Becomes the account's key after conversion; an entry without it is dropped.
    std::optional<std::string> userid;
    std::optional<std::string> uuid;
    std::optional<std::string> username;
};

struct LegacyProfilesFile : reflection::ReflectedStruct {
    LauncherVersion launcherVersion;
    std::string clientToken;
    std::optional<std::string> selectedProfile;
    std::map<std::string, LegacyProfile> profiles;
    // Names a key of authenticationDatabase, not a userid.
    std::optional<std::string> selectedUser;
    std::map<std::string, LegacyAuthenticationEntry> authenticationDatabase;
};

}  // namespace model::tarvelund_java

VANTOR_REFLECT_RECORD(model::tarvelund_java::LegacyProfilesFileHeader, launcherVersion)
VANTOR_REFLECT_DERIVED(model::tarvelund_java::LegacyProfile,
                       model::tarvelund_java::ConfigurationBase, allowedReleaseTypes,
                       useFennowCrashService, launcherVisibilityOnGameClose)
VANTOR_REFLECT_RECORD(model::tarvelund_java::LegacyAuthenticationEntry, displayName, accessToken,
                      userid, uuid, username)
VANTOR_REFLECT_RECORD(model::tarvelund_java::LegacyProfilesFile, launcherVersion, clientToken,
                      selectedProfile, profiles, selectedUser, authenticationDatabase)
