/*
 * Carries legacy account data in three directions: from the profiles file into the users model,
 * from a service answer into the model, and from an answer back into the file's records. The
 * functions for a whole model or file find or create the entry by user id, then leave its fields
 * to the per-user function. The selection and the product claim are settled last, because the
 * per-user step resets or rewrites what they depend on. Empty fields in the source often mean
 * "keep what is stored", but not everywhere, so check each assignment before changing it.
 */
#include "launcher/core/controller/MergeMethods.h"

#include <algorithm>

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/sentry/SentryAPI.h"

namespace MergeMethods {

using namespace model::tarvelund_java;

namespace {

constexpr const char* kProductClaim = "tarvelundjava";

// Hands back the very reference it was given, so it can wrap a value inside an assignment or log
// expression. The result must not be kept by reference when the argument is a temporary.
const std::string& registered(const std::string& value) {
    sentry::processClient().addToBlacklist(value);
    return value;
}

// Each field taken from the source only when it is not empty.
template <typename Target, typename Source>
void copyProperties(std::vector<Target>& target, const std::vector<Source>& source) {
    // Elements pair up by position, and the target ends with the source's length. With two stored
    // properties and one incoming whose userId is empty and whose name is "a", one property
    // remains, with its old userId and the name "a".
    target.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (!source[i].userId.empty())
            target[i].userId = source[i].userId;
        if (!source[i].profileId.empty())
            target[i].profileId = source[i].profileId;
        if (!source[i].name.empty())
            target[i].name = source[i].name;
        if (!source[i].value.empty())
            target[i].value = source[i].value;
    }
}

// Callers test this before they change anything. Without it, an empty id would become a key in the
// user map or the authentication database.
bool withoutUser(const AccountResponse& answer) {
    if (!answer.user.id.empty()) {
        return false;
    }
    LOG_WARNING(auth) << "An account answer without a user id is not merged";
    return true;
}

// The entry is created or found by profile id. An empty name leaves the display name already
// stored there.
void preserveProfile(AuthenticationDatabaseEntry& entry, const AccountProfile& profile) {
    auto& preserved = entry.profiles[registered(profile.id)];
    if (!profile.name.empty()) {
        preserved.displayName = registered(profile.name);
    }
}

}  // namespace

void loadPreserved(Users& users, const LauncherProfilesFile& file) {
    LOG_DEBUG(config) << "Load preserved users (all)";
    // Users already in the model but absent from the file stay, since the loop only adds or
    // updates entries.
    for (const auto& [userId, entry] : file.authenticationDatabase) {
        loadPreservedUser(users.userMap[userId], entry, userId);
    }
    registered(file.clientToken);
    LOG_SENSITIVE(Debug) << "Load preserved client token '" << file.clientToken << "'";
    users.clientToken = file.clientToken;
    // Without a selected account the model's selectedUserId keeps its earlier value; the users and
    // the client token are loaded by then.
    if (!file.selectedUser || file.selectedUser->account.empty()) {
        return;
    }
    const std::string& account = registered(file.selectedUser->account);
    // Must be a copy: value_or returns a temporary that ends with this statement, while the
    // account above can be a reference into the file record.
    std::string profileId = registered(file.selectedUser->profile.value_or(""));
    users.selectedUserId = account;
    LOG_DEBUG(config) << "Load preserved selected user id '" << account << "'";
    LOG_DEBUG(config) << "Load preserved selected profile id '" << profileId << "'";
    // Looked up with find so that a selected account missing from the database does not create an
    // empty user. The id stays selected even then.
    auto selected = users.userMap.find(account);
    if (selected != users.userMap.end()) {
        registered(selected->second.userData.username);
        // Has to follow the loop over the database, because loadPreservedUser clears each user's
        // selected profile.
        selected->second.setSelectedProfileId(profileId);
        ensureProductClaim(selected->second);
    }
}

void loadPreservedUser(User& user, const AuthenticationDatabaseEntry& entry,
                       const std::string& userId) {
    LOG_DEBUG(config) << "Load preserved user '" << registered(userId) << "'";
    user.userData.id = userId;
    if (entry.username) {
        user.userData.username = registered(*entry.username);
    }
    if (entry.accessToken) {
        user.accessToken = registered(*entry.accessToken);
    }
    // The file stores no such flag here; preserveEndpoint removes a user who is not to be kept, so
    // one found in the file counts as kept.
    user.keepLoggedIn = true;
    if (!entry.profiles.empty()) {
        LOG_DEBUG(config) << "Load preserved user profiles (#" << entry.profiles.size() << ")";
        // The list is replaced as a whole, but only when the file has profiles; otherwise the
        // user's earlier profiles stay.
        user.userProfiles.clear();
        for (const auto& [profileId, profile] : entry.profiles) {
            UserProfile loaded;
            loaded.id = registered(profileId);
            loaded.name = registered(profile.displayName);
            user.userProfiles.push_back(std::move(loaded));
        }
    }
    if (!entry.properties.empty()) {
        LOG_DEBUG(config) << "Load preserved user properties (#" << entry.properties.size() << ")";
        copyProperties(user.userData.properties, entry.properties);
    }
    LOG_DEBUG(config) << "Clear selected user profile id '" << registered(user.selectedProfileId)
                      << "'";
    // A single user's record does not say which profile is selected. loadPreserved sets it
    // afterwards for the selected user, and the others stay without one.
    user.selectedProfileId.clear();
}

void loadEndpoint(User& user, const AccountResponse& answer, bool keepLoggedIn) {
    if (withoutUser(answer)) {
        return;
    }
    LOG_DEBUG(config) << "Load endpoint user '" << registered(answer.user.id) << "'";
    user.accessToken = registered(answer.accessToken);
    if (!answer.availableProfiles.empty()) {
        // The answer's list replaces the stored one by position: three stored profiles and one
        // answered leave one. An empty list leaves the stored profiles alone.
        user.userProfiles.resize(answer.availableProfiles.size());
        for (std::size_t i = 0; i < answer.availableProfiles.size(); ++i) {
            user.userProfiles[i].id = registered(answer.availableProfiles[i].id);
            user.userProfiles[i].name = registered(answer.availableProfiles[i].name);
        }
    }
    const AccountProfile& selected = answer.selectedProfile;
    if (!selected.id.empty()) {
        // The selected profile may be missing from the available ones. With A and B available and
        // C selected, the user ends up with A, B and C; with B selected, only B's name is written
        // again.
        auto found =
            std::find_if(user.userProfiles.begin(), user.userProfiles.end(),
                         [&](const UserProfile& profile) { return profile.id == selected.id; });
        if (found == user.userProfiles.end()) {
            // The iterator returned by insert is needed, since growing the vector can invalidate
            // the earlier one.
            found = user.userProfiles.insert(user.userProfiles.end(), UserProfile{});
        }
        found->id = registered(selected.id);
        found->name = registered(selected.name);
    }
    if (!answer.userClaims.empty()) {
        LOG_DEBUG(config) << "Load endpoint user claims (#" << answer.userClaims.size() << ")";
        // Claims beyond the answer's count are cut off, which can drop the product claim; an empty
        // id in the answer keeps the id already at that position.
        user.userClaims.resize(answer.userClaims.size());
        for (std::size_t i = 0; i < answer.userClaims.size(); ++i) {
            if (!answer.userClaims[i].id.empty()) {
                user.userClaims[i].id = answer.userClaims[i].id;
            }
        }
    }
    user.userData.id = answer.user.id;
    user.userData.username = registered(answer.user.username);
    if (!answer.user.properties.empty()) {
        copyProperties(user.userData.properties, answer.user.properties);
    }
    user.setSelectedProfileId(selected.id);
    user.keepLoggedIn = keepLoggedIn;
    LOG_DEBUG(auth) << "Load endpoint selected profile id '" << registered(user.selectedProfileId)
                    << "'";
}

void loadEndpointUsers(Users& users, const AccountResponse& answer, bool keepLoggedIn) {
    if (withoutUser(answer)) {
        return;
    }
    registered(answer.user.username);
    registered(answer.user.email);
    LOG_DEBUG(config) << "Load endpoint user '" << registered(answer.user.id) << "'";
    LOG_SENSITIVE(Debug) << "Load endpoint client token '" << registered(answer.clientToken) << "'";
    LOG_DEBUG(config) << "Load endpoint selected user id '" << answer.user.id << "'";
    users.selectedUserId = answer.user.id;
    users.clientToken = answer.clientToken;
    // Creates the user on first login. The client token and the selected user belong to the whole
    // model, so they are set here and not in loadEndpoint.
    loadEndpoint(users.userMap[answer.user.id], answer, keepLoggedIn);
    auto selected = users.userMap.find(users.selectedUserId);
    if (selected != users.userMap.end()) {
        // Runs after loadEndpoint, which may have just filled the profiles this depends on and
        // shortened the claims.
        ensureProductClaim(selected->second);
    }
}

void preserveEndpoint(LauncherProfilesFile& file, const AccountResponse& answer,
                      bool keepLoggedIn) {
    if (withoutUser(answer)) {
        return;
    }
    LOG_SENSITIVE(Debug) << "Preserve endpoint client token '" << registered(answer.clientToken)
                         << "'";
    // Stored before the keepLoggedIn test, so the file takes the new client token even when the
    // user is removed.
    file.clientToken = answer.clientToken;
    const std::string& userId = registered(answer.user.id);
    // A user who is not to be kept is removed from the file, and nothing else of the answer is
    // written.
    if (!keepLoggedIn) {
        LOG_DEBUG(config) << "Remove preserved user '" << userId << "'";
        file.removeUser(userId);
        return;
    }
    if (!file.selectedUser) {
        file.selectedUser.emplace();
    }
    LOG_DEBUG(config) << "Preserve endpoint user '" << userId << "'";
    LOG_DEBUG(config) << "Preserve endpoint selected user id '" << userId << "'";
    LOG_DEBUG(config) << "Preserve endpoint selected user profile id '"
                      << registered(answer.selectedProfile.id) << "'";
    file.selectedUser->account = userId;
    file.selectedUser->profile = answer.selectedProfile.id;
    preserveEndpointUser(file.authenticationDatabase[userId], answer);
}

// Empty answer fields leave the stored ones untouched, so an answer without an access token does
// not erase the one in the file.
void preserveEndpointUser(AuthenticationDatabaseEntry& entry, const AccountResponse& answer) {
    if (!answer.accessToken.empty()) {
        entry.accessToken = registered(answer.accessToken);
    }
    if (!answer.user.username.empty()) {
        entry.username = registered(answer.user.username);
    }
    if (!answer.user.properties.empty()) {
        LOG_DEBUG(config) << "Preserve endpoint user properties (#" << answer.user.properties.size()
                          << ")";
        copyProperties(entry.properties, answer.user.properties);
    }
    if (!answer.availableProfiles.empty()) {
        LOG_DEBUG(config) << "Preserve endpoint user profiles (#" << answer.availableProfiles.size()
                          << ")";
        // Profiles are merged by id and none is removed, unlike in loadEndpoint: a file with A and
        // B and an answer with B and C give A, B and C.
        for (const auto& profile : answer.availableProfiles) {
            preserveProfile(entry, profile);
        }
    }
    // Covers a selected profile that the available list lacks; if it was listed, the same entry is
    // updated again.
    if (!answer.selectedProfile.id.empty()) {
        preserveProfile(entry, answer.selectedProfile);
    }
}

// A user without profiles gets no claim. Repeated calls add nothing, as the second one finds the
// claim the first one added.
void ensureProductClaim(User& user) {
    if (user.userProfiles.empty()) {
        return;
    }
    bool claimed = std::any_of(user.userClaims.begin(), user.userClaims.end(),
                               [](const UserClaim& claim) { return claim.id == kProductClaim; });
    if (!claimed) {
        UserClaim claim;
        claim.id = kProductClaim;
        user.userClaims.push_back(std::move(claim));
    }
}

}  // namespace MergeMethods
