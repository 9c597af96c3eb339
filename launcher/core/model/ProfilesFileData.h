#pragma once
// Reads the text of "launcher_profiles.json" into the profiles record. Files
// of the older layout ("profilesFormat" 1) are read into their own records and
// converted; the next save writes the current layout.
//
// Stateless: any thread may call these, with a record it has write access to.

#include "common/src/reflection/ErrorContext.h"
#include "launcher/core/model/LegacyProfilesFile.h"
#include "launcher/core/model/ProfilesFile.h"

#include <string>
#include <string_view>

namespace model::tarvelund_java {

class ProfilesFileData {
public:
    // Fills the record from the text; true when no problem was found. The
    // record keeps whatever could be read either way; text that does not parse
    // leaves it untouched. `path` only names the file in the log.
    static bool read(LauncherProfilesFile& record, std::string_view text, const std::string& path);

    static void convertLegacyFile(LauncherProfilesFile& record, const LegacyProfilesFile& old);
    static void convertLegacyProfiles(LauncherProfilesFile& record, const LegacyProfilesFile& old);
    static void convertLegacyAuthentication(LauncherProfilesFile& record,
                                            const LegacyProfilesFile& old);

    static void logParseErrors(const reflection::ErrorContext& context);

    // 1970-01-01T00:00:00.0000000Z: the creation and last use of a converted
    // profile, at the old layout's resolution of 100 ns.
    static std::string legacyBaseTime();
};

}  // namespace model::tarvelund_java
