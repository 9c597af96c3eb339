/*
 * Checks how account data moves between three shapes: the profiles file, the users model and an
 * answer of the account service. loadPreserved fills the model from the file, loadEndpointUsers
 * merges an answer into the model, and preserveEndpoint writes the same answer to the file. The
 * tests work on plain values in memory, with no controller or service. They fix what is replaced,
 * what is kept and which user and profile end up selected, and one test takes the data from
 * answers to the file and back to a model.
 */
#include "launcher/core/controller/MergeMethods.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/utils/logging/CapturedLines.h"

namespace {

using namespace model::tarvelund_java;

AccountProfile profile(std::string id, std::string name) {
    AccountProfile result;
    result.id = std::move(id);
    result.name = std::move(name);
    return result;
}

// The profiles stand in the order p-2, p-1, so that a list kept as answered differs from one
// sorted by id. The selected profile is not the first one, so picking the first by mistake would
// show.
AccountResponse answer() {
    AccountResponse result;
    result.accessToken = "access-new";
    result.clientToken = "client-new";
    result.user.id = "user-a";
    result.user.username = "corin";
    result.user.email = "corin@example.org";
    result.availableProfiles = {profile("p-2", "Second"), profile("p-1", "First")};
    result.selectedProfile = profile("p-1", "First");
    return result;
}

// Keeps the order of the list, so comparing the result checks the order as well as the content.
std::vector<std::string> ids(const std::vector<UserProfile>& profiles) {
    std::vector<std::string> result;
    for (const auto& p : profiles) {
        result.push_back(p.id);
    }
    return result;
}

// Counts instead of only looking for the claim, so that a claim added twice is noticed.
std::size_t claims(const User& user, const std::string& id) {
    std::size_t count = 0;
    for (const auto& claim : user.userClaims) {
        count += claim.id == id;
    }
    return count;
}

TEST(MergeMethodsTest, PreservedUsersLoadInKeyOrderAndTheSelectedOneGetsItsProfile) {
    LauncherProfilesFile file;
    file.clientToken = "client-old";
    auto& two = file.authenticationDatabase["user-b"];
    two.username = "mira";
    two.accessToken = "access-b";
    // Added as p-9 before p-3; the model is expected to list them by key, p-3 first.
    two.profiles["p-9"].displayName = "Ninth";
    two.profiles["p-3"].displayName = "Third";
    auto& one = file.authenticationDatabase["user-a"];
    one.profiles["p-1"].displayName = "Only";
    one.properties.resize(1);
    one.properties[0].name = "locale";
    one.properties[0].value = "en";
    // Names an account but no profile, which leads to the choice of the only profile checked
    // below.
    file.selectedUser = SelectedUser("user-a");

    Users users;
    // An entry that is already in the model: loading must clear its old profile selection, since
    // user-b is not the selected user.
    users.userMap["user-b"].selectedProfileId = "stale";
    MergeMethods::loadPreserved(users, file);

    EXPECT_EQ(users.clientToken, "client-old");
    EXPECT_EQ(users.selectedUserId, "user-a");
    const User& b = users.userMap.at("user-b");
    EXPECT_EQ(ids(b.userProfiles), (std::vector<std::string>{"p-3", "p-9"}));
    EXPECT_EQ(b.userProfiles[0].name, "Third");
    EXPECT_EQ(b.accessToken, "access-b");
    EXPECT_TRUE(b.keepLoggedIn);
    EXPECT_EQ(b.selectedProfileId, "");
    // user-b has profiles but is not selected, and loading gives the claim only to the selected
    // user-a.
    EXPECT_EQ(claims(b, "tarvelundjava"), 0u);
    const User& a = users.userMap.at("user-a");
    // The file's entry has no token, which the model shows as an empty string.
    EXPECT_EQ(a.accessToken, "");
    EXPECT_EQ(a.selectedProfileId, "p-1");  // the only profile, no stored id
    EXPECT_EQ(claims(a, "tarvelundjava"), 1u);
    ASSERT_EQ(a.userData.properties.size(), 1u);
    EXPECT_EQ(a.userData.properties[0].value, "en");
}

TEST(MergeMethodsTest, ASelectedUserIsOnlyAsGoodAsItsEntry) {
    struct Case {
        const char* name;
        std::optional<std::string> storedProfile;
        bool withEntry;
        std::string selectedProfile;
        bool reported;
    };
    // A stored profile id that is unknown is reported and leaves the selection empty, even though
    // p-1 is the only profile: the fallback to a single profile applies only when no id is stored.
    // Without an entry the user id is still taken over, but no user is created and nothing is
    // logged.
    const Case cases[] = {
        {"unknown profile", "p-missing", true, "", true},
        {"stored profile", "p-1", true, "p-1", false},
        {"no entry", std::nullopt, false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLines log;
        LauncherProfilesFile file;
        if (c.withEntry) {
            file.authenticationDatabase["user-a"].profiles["p-1"].displayName = "Only";
        }
        file.selectedUser = SelectedUser("user-a");
        file.selectedUser->profile = c.storedProfile;
        Users users;
        MergeMethods::loadPreserved(users, file);
        EXPECT_EQ(users.selectedUserId, "user-a");
        EXPECT_EQ(users.userMap.count("user-a"), c.withEntry ? 1u : 0u);
        if (c.withEntry) {
            // The subscript would create a missing user, so it is used only in cases with an entry
            // and after the count above.
            EXPECT_EQ(users.userMap["user-a"].selectedProfileId, c.selectedProfile);
        }
        bool reported = false;
        for (const auto& line : log.lines()) {
            reported |= line.find(
                            "Failed to set selected profile id 'p-missing' because the "
                            "profile does not exist") != std::string::npos;
        }
        EXPECT_EQ(reported, c.reported);
    }
}

TEST(MergeMethodsTest, AnAnswerMergesIntoItsUserAndSelectsIt) {
    struct Case {
        const char* name;
        // Edits a fresh copy of the standard answer, so that each case states only its difference
        // from it.
        std::function<void(AccountResponse&)> change;
        std::vector<std::string> profiles;
        std::string clientToken;
        std::string selectedProfile;
    };
    // A list that arrives replaces the old one, so p-old disappears, while an empty one leaves it
    // and p-old becomes the selection. A selected profile that is not in the list is appended, as
    // p-3 is. The client token is taken over even when empty: client-old becomes an empty string.
    const Case cases[] = {
        {"as answered", [](AccountResponse&) {}, {"p-2", "p-1"}, "client-new", "p-1"},
        {"no available profiles keeps the old list",
         [](AccountResponse& a) {
             a.availableProfiles.clear();
             a.selectedProfile = {};
         },
         {"p-old"},
         "client-new",
         "p-old"},
        {"selected profile not among the available",
         [](AccountResponse& a) { a.selectedProfile = profile("p-3", "Third"); },
         {"p-2", "p-1", "p-3"},
         "client-new",
         "p-3"},
        {"no client token",
         [](AccountResponse& a) { a.clientToken.clear(); },
         {"p-2", "p-1"},
         "",
         "p-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Users users;
        users.userMap["user-a"].userProfiles = {UserProfile{}};
        users.userMap["user-a"].userProfiles[0].id = "p-old";
        // A user that the answer does not concern; its token has to survive the merge.
        users.userMap["user-z"].accessToken = "untouched";
        users.clientToken = "client-old";
        auto account = answer();
        c.change(account);
        MergeMethods::loadEndpointUsers(users, account, true);
        const User& user = users.userMap.at("user-a");
        EXPECT_EQ(ids(user.userProfiles), c.profiles);
        EXPECT_EQ(users.clientToken, c.clientToken);
        EXPECT_EQ(users.selectedUserId, "user-a");
        EXPECT_EQ(user.selectedProfileId, c.selectedProfile);
        EXPECT_EQ(user.accessToken, "access-new");
        EXPECT_EQ(user.userData.username, "corin");
        EXPECT_TRUE(user.keepLoggedIn);
        EXPECT_EQ(claims(user, "tarvelundjava"), 1u);
        EXPECT_EQ(users.userMap.at("user-z").accessToken, "untouched");
    }
}

TEST(MergeMethodsTest, AnAnswerIsPreservedOrItsUserForgotten) {
    LauncherProfilesFile file;
    file.authenticationDatabase["user-a"].profiles["p-kept"].displayName = "Kept";
    file.authenticationDatabase["user-b"].username = "mira";

    auto account = answer();
    // Without a selected profile the file gets an empty profile id, not an absent one, as the
    // optional compared below shows.
    account.selectedProfile = {};
    MergeMethods::preserveEndpoint(file, account, true);
    EXPECT_EQ(file.clientToken, "client-new");
    ASSERT_TRUE(file.selectedUser.has_value());
    EXPECT_EQ(file.selectedUser->account, "user-a");
    EXPECT_EQ(file.selectedUser->profile, std::optional<std::string>(""));
    const auto& entry = file.authenticationDatabase.at("user-a");
    EXPECT_EQ(entry.accessToken, std::optional<std::string>("access-new"));
    EXPECT_EQ(entry.username, std::optional<std::string>("corin"));
    // p-kept from before plus p-1 and p-2 from the answer make three. The model differs here:
    // loadEndpointUsers replaces its list.
    ASSERT_EQ(entry.profiles.size(), 3u);  // profiles are never removed
    EXPECT_EQ(entry.profiles.at("p-2").displayName, "Second");

    account.clientToken = "client-later";
    // With false as the last argument the user's entry and the selection are removed, but the new
    // client token is still stored and user-b stays.
    MergeMethods::preserveEndpoint(file, account, false);
    EXPECT_EQ(file.clientToken, "client-later");
    EXPECT_EQ(file.authenticationDatabase.count("user-a"), 0u);
    EXPECT_FALSE(file.selectedUser.has_value());
    EXPECT_EQ(file.authenticationDatabase.count("user-b"), 1u);
}

TEST(MergeMethodsTest, SeveralUsersMergeOneAfterAnother) {
    Users users;
    LauncherProfilesFile file;
    auto first = answer();
    auto second = answer();
    second.user.id = "user-b";
    second.user.username = "mira";
    second.availableProfiles = {profile("p-7", "Seventh")};
    second.selectedProfile = profile("p-7", "Seventh");
    // The order matters: each merge selects its own user, so the last one, user-b, is selected in
    // both the model and the file.
    for (const auto* account : {&first, &second}) {
        MergeMethods::loadEndpointUsers(users, *account, true);
        MergeMethods::preserveEndpoint(file, *account, true);
    }
    EXPECT_EQ(users.selectedUserId, "user-b");
    EXPECT_EQ(users.userMap.size(), 2u);
    EXPECT_EQ(file.selectedUser->account, "user-b");
    EXPECT_EQ(file.selectedUser->profile, std::optional<std::string>("p-7"));
    EXPECT_EQ(file.authenticationDatabase.size(), 2u);

    // And back: the file's records give the same users.
    Users reloaded;
    MergeMethods::loadPreserved(reloaded, file);
    EXPECT_EQ(reloaded.selectedUserId, "user-b");
    EXPECT_EQ(reloaded.userMap.at("user-b").selectedProfileId, "p-7");
    // The answer listed p-2 before p-1, but the file keys profiles by id, so the order of the
    // answer is lost on the way back.
    EXPECT_EQ(ids(reloaded.userMap.at("user-a").userProfiles),
              (std::vector<std::string>{"p-1", "p-2"}));
}

TEST(MergeMethodsTest, AnAnswerWithoutUserIdMergesNothing) {
    Users users;
    users.clientToken = "client-old";
    LauncherProfilesFile file;
    file.clientToken = "client-old";
    auto account = answer();
    // The user id is the key in both the model and the file. Without it all three functions must
    // leave their target alone, the client token included.
    account.user.id.clear();
    MergeMethods::loadEndpointUsers(users, account, true);
    MergeMethods::preserveEndpoint(file, account, true);
    User user;
    MergeMethods::loadEndpoint(user, account, true);
    EXPECT_TRUE(users.userMap.empty());
    EXPECT_EQ(users.clientToken, "client-old");
    EXPECT_TRUE(file.authenticationDatabase.empty());
    EXPECT_FALSE(file.selectedUser.has_value());
    EXPECT_EQ(user.accessToken, "");
}

TEST(MergeMethodsTest, TheProductClaimIsAddedOnceAndOnlyWithAProfile) {
    User user;
    MergeMethods::ensureProductClaim(user);
    EXPECT_TRUE(user.userClaims.empty());
    // One default profile is enough: the claim depends on there being a profile, not on what it
    // holds.
    user.userProfiles.resize(1);
    MergeMethods::ensureProductClaim(user);
    // The repeated call must find the claim that the first one added and not add another.
    MergeMethods::ensureProductClaim(user);
    EXPECT_EQ(claims(user, "tarvelundjava"), 1u);
}

}  // namespace
