/*
 * Edits the accounts and the selection of the profiles record in memory; nothing here writes the
 * file.
 */
#include "launcher/core/model/ProfilesFile.h"

namespace model::tarvelund_java {

void LauncherProfilesFile::removeUser(const std::string& userId) {
    authenticationDatabase.erase(userId);
    if (selectedUser && selectedUser->account == userId) {
        selectedUser.reset();
    }
}

void LauncherProfilesFile::removeSelectedUser(const std::string& userId) {
    authenticationDatabase.erase(userId);
    selectedUser.reset();
}

bool LauncherProfilesFile::selectUser(const std::string& userId) {
    if (userId.empty() || authenticationDatabase.find(userId) == authenticationDatabase.end()) {
        return false;
    }
    // emplace replaces the whole earlier selection, so a profile of the former account can't stay
    // behind. The profile then becomes a present but empty string, unlike the unset optional that
    // the constructor leaves.
    selectedUser.emplace(userId);
    selectedUser->profile = std::string();
    return true;
}

std::optional<std::string> LauncherProfilesFile::optionalClientToken() const {
    if (clientToken.empty()) {
        return std::nullopt;
    }
    return clientToken;
}

}  // namespace model::tarvelund_java
