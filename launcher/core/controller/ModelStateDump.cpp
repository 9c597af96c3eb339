/*
 * Builds one JSON object out of the model stores and strips the tokens from it. Each store is
 * opened, converted and closed in turn, and its value is filed under the name found at the same
 * position in the model name table. Token removal runs last, over the finished tree, so it also
 * reaches members nested deep inside a model.
 */
#include "launcher/core/controller/ModelStateDump.h"

#include "common/src/reflection/Json.h"
#include "common/src/utils/text/CaseInsensitive.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/Credits.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/ModelInfo.h"
#include "launcher/core/model/ModelNames.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace controller {

namespace {

// Reading marks nothing changed: the pages hear nothing of a dump.
template <typename T>
void collect(Json::Value& picture, std::size_t index) {
    // Lives for this one call, so the store is released before the next type's store is opened.
    typename ModelDataStore<T>::Accessor store;
    picture[std::string(model::modelNameTable[index])] = reflection::toJson(store.read());
}

template <typename... Ts>
void collectInOrder(Json::Value& picture) {
    // Checks the count only; two types listed in the wrong order would still compile and land
    // under each other's names. The comma fold below runs left to right, which keeps index in step
    // with the types.
    static_assert(sizeof...(Ts) == model::modelNameTable.size(), "one type per model name");
    std::size_t index = 0;
    (collect<Ts>(picture, index++), ...);
}

bool endsWithToken(std::string_view name) {
    constexpr std::string_view token = "token";
    return name.size() >= token.size() &&
           utils::equalsIgnoreCase(name.substr(name.size() - token.size()), token);
}

}  // namespace

Json::Value collectModelState() {
    namespace tj = model::tarvelund_java;
    Json::Value picture(Json::objectValue);
    collectInOrder<model::ModelInfo, model::DownloadQueue, tj::GameVersions, model::GameInstances,
                   model::Versions, Credits, model::Constants, tj::LauncherProfilesFile, tj::Users,
                   model::tarvelund_quellmar::LauncherSettings, model::SystemInfo,
                   model::ProductInfo, tj::Skins>(picture);
    removeTokens(picture);
    return picture;
}

void removeTokens(Json::Value& json) {
    if (json.isObject()) {
        // getMemberNames() returns a copy of the names, so removing members does not disturb the
        // loop.
        for (const std::string& name : json.getMemberNames()) {
            // A match drops the member with everything below it: "accessToken" goes whatever it
            // holds, while "tokens" stays and is searched further.
            if (endsWithToken(name)) {
                json.removeMember(name);
            } else {
                removeTokens(json[name]);
            }
        }
    } else if (json.isArray()) {
        for (Json::Value& item : json) {
            removeTokens(item);
        }
    }
}

}  // namespace controller
