#pragma once
// What one launcher update check chooses its release by: the rollout
// strategy, the device's bucket and the channel, read from the running
// launcher type's settings. Pure functions of the record; any thread (the
// caller holds the record's store).

#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ProfilesFile.h"

#include <cstdint>
#include <string>

namespace controller {

struct UpdateSelection {
    vashel::SelectionStrategy strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
    std::uint32_t bucket = 0;
    std::string channel = "release";
};

// The Java game's launcher: the bucket folds the client token's hexadecimal
// pairs together; without a token only stable versions are chosen.
UpdateSelection getExperimentClientToken(const model::tarvelund_java::LauncherProfilesFile& record);

// The second game's launcher: the bucket is the device id's low half; without
// a device id only stable versions are chosen.
UpdateSelection getExperimentDeviceId(const model::tarvelund_quellmar::LauncherSettings& record);

}  // namespace controller
