/*
 * Creates, copies, erases and replaces entries of the profiles map in the launcher profiles model,
 * keyed by id. Each method opens its access first and holds it until it returns, so the lookup and
 * the change that follows it form one step. New entries get a random id, drawn again until the map
 * does not hold it. An id that is not in the map ends in a failed EditResult carrying the text
 * from ErrorTexts.
 */
#include "launcher/core/controller/ConfigurationStore.h"
#include "launcher/core/controller/ErrorTexts.h"

#include "common/src/utils/text/StringUtils.h"
#include "launcher/core/controller/IsoTime.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller {

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::TarvelundJavaConfiguration;

namespace {

using ProfilesAccess = ModelDataStore<LauncherProfilesFile>::Accessor;

constexpr std::size_t idBytes = 16;

std::string noSuchConfiguration(const std::string& id) {
    return error_texts::noSuchConfiguration(id);
}

// With "A" and "A (2)" present, copying "A" tries "A (2)", finds it taken and returns "A (3)";
// copying "A (2)" itself gives "A (2) (2)". The map is finite, so a free number is always reached.
std::string duplicateName(const std::map<std::string, TarvelundJavaConfiguration>& profiles,
                          const std::string& name) {
    for (int n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        bool taken = false;
        for (const auto& [key, configuration] : profiles) {
            if (configuration.name == candidate) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            return candidate;
        }
    }
}

}  // namespace

IdentifiedConfiguration ConfigurationStore::createConfiguration(
    const TarvelundJavaConfiguration& configuration) {
    ProfilesAccess access;
    auto& profiles = access.write().profiles;
    while (true) {
        const std::string id = utils::randomHexString(idBytes);
        // When the id is taken, try_emplace leaves the existing entry untouched, so drawing again
        // cannot overwrite a configuration.
        auto [stored, inserted] = profiles.try_emplace(id, configuration);
        if (!inserted) {
            continue;
        }
        TarvelundJavaConfiguration& copy = stored->second;
        copy.created = nowAsIso8601();
        // The created time passed in is always replaced, but a lastUsed that came with the
        // configuration is kept; an empty one gets the same text as created.
        if (copy.lastUsed.empty()) {
            copy.lastUsed = *copy.created;
        }
        return {id, copy};
    }
}

EditResult<IdentifiedConfiguration> ConfigurationStore::duplicateConfiguration(
    const std::string& id) {
    ProfilesAccess access;
    auto& profiles = access.write().profiles;
    const auto source = profiles.find(id);
    if (source == profiles.end()) {
        return EditResult<IdentifiedConfiguration>::failure(noSuchConfiguration(id));
    }
    while (true) {
        const std::string newId = utils::randomHexString(idBytes);
        if (profiles.count(newId) != 0) {
            continue;
        }
        // The name is the only field changed, so the copy carries the source's times too.
        // Inserting into a std::map leaves the source iterator valid.
        TarvelundJavaConfiguration copy = source->second;
        copy.name = duplicateName(profiles, source->second.name);
        auto& stored = profiles.emplace(newId, std::move(copy)).first->second;
        return EditResult<IdentifiedConfiguration>::success({newId, stored});
    }
}

EditResult<std::string> ConfigurationStore::deleteConfiguration(const std::string& id) {
    ProfilesAccess access;
    // Erasing by key returns the number of entries removed, so 0 means the id was unknown and no
    // separate lookup is needed.
    if (access.write().profiles.erase(id) == 0) {
        return EditResult<std::string>::failure(noSuchConfiguration(id));
    }
    return EditResult<std::string>::success(id);
}

EditResult<std::string> ConfigurationStore::updateConfiguration(
    const std::string& id, const TarvelundJavaConfiguration& configuration) {
    ProfilesAccess access;
    auto& profiles = access.write().profiles;
    const auto found = profiles.find(id);
    if (found == profiles.end()) {
        return EditResult<std::string>::failure(noSuchConfiguration(id));
    }
    found->second = configuration;
    return EditResult<std::string>::success(id);
}

}  // namespace controller
