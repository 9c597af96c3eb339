#pragma once
// The users model: the stored accounts of the legacy account service.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "common/src/reflection/Reflection.h"

namespace model::tarvelund_java {

// What the account service last said about the user's location; in memory only.
struct IPSecurityState {
    bool isSecure = false;
    // (question id, answer id) per waiting challenge, in the service's order.
    std::vector<std::pair<std::int32_t, std::int32_t>> challenges;
};

struct UserProfile : reflection::ReflectedStruct {
    std::string id;
    std::string name;
};

struct UserClaim : reflection::ReflectedStruct {
    std::string id;
};

struct UserDataProperty : reflection::ReflectedStruct {
    std::string userId;
    std::string profileId;
    std::string name;
    std::string value;
};

struct UserData : reflection::ReflectedStruct {
    std::string id;
    std::string username;
    std::vector<UserDataProperty> properties;
};

struct User : reflection::ReflectedStruct {
    std::string accessToken;
    std::vector<UserProfile> userProfiles;
    UserData userData;
    std::vector<UserClaim> userClaims;
    std::string selectedProfileId;
    std::string lastUsed;
    bool keepLoggedIn = false;
    // Never read from or written to JSON.
    std::optional<IPSecurityState> ipSecurityState;

    // Selects the profile of that id, or the only profile when the id is
    // empty; an id the user has no profile of is reported and selects none.
    void setSelectedProfileId(const std::string& profileId);
};

struct Users : reflection::ReflectedStruct {
    std::map<std::string, User> userMap;
    std::string selectedUserId;
    std::string clientToken;
    bool offline = true;

    // Selects a user of userMap; an id it does not hold changes nothing.
    bool selectUser(const std::string& userId);
    // The selected user's entry, or null when none is selected.
    User* selectedUser();
    const User* selectedUser() const;
};

}  // namespace model::tarvelund_java

VANTOR_REFLECT_RECORD(model::tarvelund_java::UserProfile, id, name)
VANTOR_REFLECT_RECORD(model::tarvelund_java::UserClaim, id)
VANTOR_REFLECT_RECORD(model::tarvelund_java::UserDataProperty, userId, profileId, name, value)
VANTOR_REFLECT_RECORD(model::tarvelund_java::UserData, id, username, properties)
// ipSecurityState is not described: it never reaches a file or a page.
VANTOR_REFLECT_RECORD(model::tarvelund_java::User, accessToken, userProfiles, userData, userClaims,
                      selectedProfileId, lastUsed, keepLoggedIn)
VANTOR_REFLECT_RECORD(model::tarvelund_java::Users, userMap, selectedUserId, clientToken, offline)
