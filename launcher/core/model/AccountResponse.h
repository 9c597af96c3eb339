/*
 * Plain value records that nest into one reply. AccountResponse sits on top and holds the two
 * tokens, the selected profile, the list of available profiles, the user with its properties, and
 * the user claims. Each part is held by value, so a copy of the reply shares nothing with its
 * source. The macros at the end name the fields of each struct for reflection, inner records
 * before those that contain them.
 */
#pragma once
// The legacy authentication service's answer to "/authenticate" and "/refresh".
// Read only; never written back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "common/src/reflection/Reflection.h"

struct AccountProfile : reflection::ReflectedStruct {
    std::string agent;
    std::string id;
    std::string name;
    std::string userId;
    std::uint64_t createdAt = 0;
    bool legacyProfile = false;
    bool suspended = false;
    std::string tokenId;
    bool paid = false;
    bool migrated = false;
};

struct AccountUserClaim : reflection::ReflectedStruct {
    std::string id;
    std::string value;
};

struct AccountUserProperty : reflection::ReflectedStruct {
    std::string userId;
    std::string profileId;
    std::string name;
    std::string value;
    // The one optional field in these records: an absent language code stays distinct from an
    // empty one.
    std::optional<std::string> languageCode;
};

struct AccountUser : reflection::ReflectedStruct {
    std::string id;
    std::string email;
    std::string username;
    std::string registerIp;
    bool suspended = false;
    bool blocked = false;
    bool secured = false;
    bool migrated = false;
    bool emailVerified = false;
    bool legacyUser = false;
    std::vector<AccountUserProperty> properties;
    bool verifiedByParent = false;
    bool hashed = false;
    bool fromMigratedUser = false;
};

struct AccountResponse : reflection::ReflectedStruct {
    std::string accessToken;
    std::string clientToken;
    // Not optional: a default-built response holds a profile with empty strings and false flags
    // here, not an absent one.
    AccountProfile selectedProfile;
    std::vector<AccountProfile> availableProfiles;
    AccountUser user;
    std::vector<AccountUserClaim> userClaims;
};

// The names are repeated by hand, so a field added to a struct has to be added to its list as
// well.
VANTOR_REFLECT_RECORD(AccountProfile, agent, id, name, userId, createdAt, legacyProfile, suspended,
                      tokenId, paid, migrated)
VANTOR_REFLECT_RECORD(AccountUserClaim, id, value)
VANTOR_REFLECT_RECORD(AccountUserProperty, userId, profileId, name, value, languageCode)
VANTOR_REFLECT_RECORD(AccountUser, id, email, username, registerIp, suspended, blocked, secured,
                      migrated, emailVerified, legacyUser, properties, verifiedByParent, hashed,
                      fromMigratedUser)
VANTOR_REFLECT_RECORD(AccountResponse, accessToken, clientToken, selectedProfile, availableProfiles,
                      user, userClaims)
