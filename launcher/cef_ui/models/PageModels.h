/*
 * Ties each model type to the name the pages use for it, by calling one visitor once per pair in a
 * fixed order. The visitor gets the type as a template argument and the name as an ordinary one,
 * so code that needs both is written once for the whole list.
 */
#pragma once
// The models the pages see, in the order of the model name table, each with
// its record type (the type of its process-wide store). Constant; any thread.
//
//   forEachPageModel([&]<typename T>(std::string_view name) { ... });

#include <string_view>

#include "common/src/utils/buildinfo/Credits.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ModelInfo.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace bridge {

// The visitor needs a templated call operator whose type argument is given explicitly, as it
// cannot be deduced from the name. One visitor object serves all the calls, so a counter it
// captures can run from 0 for modelInfo to 12 for skins.
template <typename F>
void forEachPageModel(F&& visit) {
    visit.template operator()<model::ModelInfo>("modelInfo");
    visit.template operator()<model::DownloadQueue>("downloads");
    visit.template operator()<model::tarvelund_java::GameVersions>("gameVersions");
    visit.template operator()<model::GameInstances>("gameInstances");
    visit.template operator()<model::Versions>("versions");
    visit.template operator()<Credits>("credits");
    visit.template operator()<model::Constants>("constants");
    visit.template operator()<model::tarvelund_java::LauncherProfilesFile>("configurationData");
    visit.template operator()<model::tarvelund_java::Users>("users");
    visit.template operator()<model::tarvelund_quellmar::LauncherSettings>("launcherSettings");
    visit.template operator()<model::SystemInfo>("systemInfo");
    visit.template operator()<model::ProductInfo>("productInfo");
    visit.template operator()<model::tarvelund_java::Skins>("skins");
}

// Must equal the number of visits above; adding a model means changing both.
inline constexpr std::size_t kPageModelCount = 13;

}  // namespace bridge
