#include "launcher/core/model/ProfilesFile.h"

namespace model::tarvelund_java {

void LauncherProfilesFile::removeUser(const std::string& userId) {
    authenticationDatabase.erase(userId);
    if (selectedUser && selectedUser->account == userId) {
        selectedUser.reset();
    }
}

}  // namespace model::tarvelund_java
