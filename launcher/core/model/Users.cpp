/*
 * Changes and resolves selections in the users model: a selection is stored as an id, and the user
 * entry behind it is looked up at the time of use.
 */
#include "launcher/core/model/Users.h"

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"

namespace model::tarvelund_java {

void User::setSelectedProfileId(const std::string& profileId) {
    // Clearing first means that a failed call drops the earlier selection too; a user without
    // profiles ends here with none and no report.
    selectedProfileId.clear();
    if (userProfiles.empty()) {
        return;
    }
    if (userProfiles.size() == 1 && (profileId.empty() || profileId == userProfiles.front().id)) {
        selectedProfileId = userProfiles.front().id;
        return;
    }
    if (userProfiles.size() > 1) {
        for (const auto& profile : userProfiles) {
            if (profile.id == profileId) {
                selectedProfileId = profileId;
                return;
            }
        }
    }
    // The id goes to the Sentry client's blacklist before the breadcrumb that quotes it; the
    // reported event omits the id.
    sentry::processClient().addToBlacklist(profileId);
    LOG_BREADCRUMB(Error, auth) << "Failed to set selected profile id '" << profileId
                                << "' because the profile does not exist";
    REPORT_EVENT(Error) << "Failed to set selected profile id";
}

bool Users::selectUser(const std::string& userId) {
    if (userMap.find(userId) == userMap.end()) {
        return false;
    }
    selectedUserId = userId;
    return true;
}

User* Users::selectedUser() {
    // An id whose entry has since left the map gives null as well.
    auto found = userMap.find(selectedUserId);
    return found == userMap.end() ? nullptr : &found->second;
}

const User* Users::selectedUser() const {
    auto found = userMap.find(selectedUserId);
    return found == userMap.end() ? nullptr : &found->second;
}

}  // namespace model::tarvelund_java
