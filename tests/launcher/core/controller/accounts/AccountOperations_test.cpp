/*
 * Calls the account methods of a launcher controller as the page would, with JSON parameters,
 * against a fake authentication service. The checks follow each login, check or logout through two
 * models that have to agree: Users, with the users of this session, and LauncherProfilesFile, with
 * the logins that are kept. AccountOperationsTest starts from a settled controller without a user.
 * StartupCheckTest prepares stored state first and creates the controller afterwards, because
 * there the controller's start is what is tested. Between steps the fake is switched between
 * scripted answers and its normal ones.
 */
#include "tests/launcher/core/controller/accounts/AccountsFixture.h"

#include <sys/stat.h>

#include <future>

namespace accounts_test {
namespace {

class AccountOperationsTest : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        makeSettledController();
    }

    // A kept login of the fake's account, selected in both models.
    void signIn(bool keep = true) {
        // Whether the login is kept decides if it also goes into the stored logins; the Users
        // model gets the user either way.
        auto result = login(kPassword, keep);
        // Leaves only this helper when it fails; the test is marked as failed but its body
        // continues.
        ASSERT_FALSE(result.failed()) << *result.error();
    }
};

TEST_F(AccountOperationsTest, AKeptLoginSelectsTheUserInBothModelsAndTheFile) {
    // Created before the first login, so the lines of both logins are searched for the password at
    // the end.
    CapturedLines log;
    auto result = login(kPassword, true);
    ASSERT_FALSE(result.failed()) << *result.error();
    Json::Value page;
    std::istringstream(*result.value()) >> page;
    // The page's copy never says the login is kept; the model's does.
    EXPECT_FALSE(page["user"]["keepLoggedIn"].asBool());
    EXPECT_EQ(page["user"]["userData"]["id"].asString(), "5ce3d8f0bdab8a5744d60820b4fa6e75");
    EXPECT_EQ(page["user"]["selectedProfileId"].asString(), "9f8e7d6c5b4a49382716a5b4c3d2e1f0");

    Users now = users();
    EXPECT_EQ(now.selectedUserId, "5ce3d8f0bdab8a5744d60820b4fa6e75");
    EXPECT_FALSE(now.offline);
    EXPECT_EQ(now.clientToken, "generated-client");
    ASSERT_EQ(now.userMap.count("5ce3d8f0bdab8a5744d60820b4fa6e75"), 1u);
    EXPECT_TRUE(now.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].keepLoggedIn);
    EXPECT_EQ(now.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].accessToken, "legacy-access-1");

    // The second login sends the client token the first one got.
    signIn();
    // Index 1 is the second login of this test. The spacing around the colon is part of the
    // compared text.
    EXPECT_NE(auth.bodies("/authenticate")[1].find("\"clientToken\" : \"generated-client\""),
              std::string::npos);

    // The file is read only once the controller is gone, so no write of its own can still be
    // pending.
    controller.reset();
    Json::Value file = readJson(profilesFile());
    EXPECT_EQ(file["clientToken"].asString(), "generated-client");
    EXPECT_EQ(file["selectedUser"]["account"].asString(), "5ce3d8f0bdab8a5744d60820b4fa6e75");
    EXPECT_EQ(file["selectedUser"]["profile"].asString(), "9f8e7d6c5b4a49382716a5b4c3d2e1f0");
    // The fake numbers its tokens. The second login got number 2, and the file must hold that one
    // and not the token of the first login.
    EXPECT_EQ(file["authenticationDatabase"]["5ce3d8f0bdab8a5744d60820b4fa6e75"]["accessToken"]
                  .asString(),
              "legacy-access-2");
    struct stat info {};
    ASSERT_EQ(::stat(profilesFile().c_str(), &info), 0);
    // The mask strips the file type and leaves the permission bits: read and write for the owner,
    // nothing for group and others, since the file holds access tokens.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Searched as raw text, so the password would be found under any key.
    const std::string text = readText(profilesFile());
    EXPECT_EQ(text.find(kPassword), std::string::npos);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    }
}

// The same user logs in twice. The second login, not kept, must also remove what the first one
// stored, or the next start would bring the user back.
TEST_F(AccountOperationsTest, ALoginNotKeptForgetsAnEarlierKeptOne) {
    signIn(true);
    signIn(false);
    Users now = users();
    EXPECT_EQ(now.selectedUserId, "5ce3d8f0bdab8a5744d60820b4fa6e75");
    // The user is still logged in for this session; only the stored login is gone.
    EXPECT_FALSE(now.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].keepLoggedIn);
    LauncherProfilesFile data = profiles();
    EXPECT_TRUE(data.authenticationDatabase.empty());
    EXPECT_FALSE(data.selectedUser);
}

struct FailedLogin {
    const char* name;
    int status;  // 0: the fake's own answer to a wrong password
    // Sent only with a status other than 0.
    const char* body;
    const char* error;
};

// Runs every kind of failure on top of a working login, since only then can a test show that
// nothing was changed.
TEST_F(AccountOperationsTest, AFailedLoginAnswersItsCodeAndChangesNothing) {
    const FailedLogin cases[] = {
        {"wrong password", 0, "", "INVALID_CREDENTIALS"},
        {"401", 401, "", "INVALID_CREDENTIALS"},
        {"server error", 500, "", "CONNECTION_OFFLINE"},
        {"not JSON", 200, "<html>", "INVALID_RESPONSE"},
        {"no user id", 200, R"({"accessToken": "t"})", "INVALID_RESPONSE"},
    };
    signIn();
    const Users before = users();
    const LauncherProfilesFile profilesBefore = profiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A scripted answer replaces the fake's own; with status 0 the fake itself judges the
        // password.
        if (c.status != 0) {
            auth.answerWith("/authenticate", c.status, c.body);
        }
        // Only the first row sends a wrong password. The others send the right one, so their
        // failure comes from the scripted answer alone.
        auto result = login(c.status == 0 ? "wrong" : kPassword, true);
        // Undone before the checks, so the script of one row does not reach the next.
        auth.answerNormally();
        ASSERT_TRUE(result.failed());
        EXPECT_EQ(*result.error(), c.error);
        Users after = users();
        EXPECT_EQ(after.selectedUserId, before.selectedUserId);
        // Checked before the token is read: operator[] would add a missing user, and the
        // comparison of sizes would then no longer show the loss.
        EXPECT_EQ(after.userMap.size(), before.userMap.size());
        EXPECT_EQ(after.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].accessToken,
                  before.userMap.at("5ce3d8f0bdab8a5744d60820b4fa6e75").accessToken);
        EXPECT_EQ(profiles().authenticationDatabase.size(),
                  profilesBefore.authenticationDatabase.size());
    }
}

// The steps build on each other: one login goes through a valid token, an unreachable service, a
// refresh and at last a refusal. Their order cannot be changed.
TEST_F(AccountOperationsTest, ReconnectChecksTheSelectedUsersToken) {
    signIn();
    EXPECT_FALSE(call("reconnect").failed());
    EXPECT_FALSE(users().offline);

    // Unreachable: the user stays, marked offline.
    auth.answerWith("/validate", 503);
    // A server error says nothing about the token, so the call fails but the login is not given
    // up.
    auto offline = call("reconnect");
    ASSERT_TRUE(offline.failed());
    EXPECT_EQ(*offline.error(), "CONNECTION_OFFLINE");
    EXPECT_TRUE(users().offline);
    EXPECT_EQ(users().selectedUserId, "5ce3d8f0bdab8a5744d60820b4fa6e75");
    auth.answerNormally();

    // An expired token is refreshed, in the model and the stored login.
    auth.expireAccessTokens();
    // The token is refused but can be refreshed, so the call succeeds, and the offline mark from
    // the step before is cleared.
    ASSERT_FALSE(call("reconnect").failed());
    Users refreshed = users();
    EXPECT_FALSE(refreshed.offline);
    // The login got token 1 and the refresh token 2; both models must have moved on to the new
    // one.
    EXPECT_EQ(refreshed.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].accessToken, "legacy-access-2");
    EXPECT_TRUE(refreshed.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].keepLoggedIn);
    EXPECT_EQ(*profiles().authenticationDatabase["5ce3d8f0bdab8a5744d60820b4fa6e75"].accessToken,
              "legacy-access-2");

    // A token the service refuses to refresh signs the user out of both models.
    auth.answerWith("/validate", 403);
    // Both addresses have to refuse. With only the check refused, the refresh would succeed as in
    // the step before and the user would stay.
    auth.answerWith("/refresh", 403);
    auto refused = call("reconnect");
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(*refused.error(), "INVALID_CREDENTIALS");
    EXPECT_TRUE(users().selectedUserId.empty());
    EXPECT_TRUE(users().userMap.empty());
    EXPECT_TRUE(profiles().authenticationDatabase.empty());
    EXPECT_FALSE(profiles().selectedUser);
}

// The models disagree on purpose: a stored login is selected in the file's model, while Users has
// nobody. The call has to fail without treating that stored login as refused.
TEST_F(AccountOperationsTest, ReconnectWithNobodySelectedRemovesNothing) {
    {
        ModelDataStore<LauncherProfilesFile>::Accessor store;
        auto& data = store.write();
        data.authenticationDatabase["user-0002"].username = "other";
        // Only the account is given, so the selection carries no profile.
        data.selectedUser.emplace("user-0002");
    }
    auto result = call("reconnect");
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(*result.error(), "NO_USER_SELECTED");
    LauncherProfilesFile data = profiles();
    EXPECT_EQ(data.authenticationDatabase.count("user-0002"), 1u);
    ASSERT_TRUE(data.selectedUser);
    EXPECT_EQ(data.selectedUser->account, "user-0002");
    // Nobody selected means there is no token to check, so the service is not asked.
    EXPECT_EQ(auth.bodies("/validate").size(), 0u);
}

// Follows the selection through two users, one with a single profile and one with two, and ends
// with the removal of one of them.
TEST_F(AccountOperationsTest, SelectingUsersAndProfiles) {
    signIn(false);
    // A second kept user with two profiles and a token the fake does not know,
    // which it refuses to refresh.
    {
        // Puts the user into both models in one batch, as the code under test expects to find them
        // together.
        ModelChangeBatch<LauncherProfilesFile, Users> both;
        auto& user = both.write<Users>().userMap["user-0002"];
        user.userData.id = "user-0002";
        user.accessToken = "unknown";
        user.keepLoggedIn = true;
        user.userProfiles.resize(2);
        user.userProfiles[0].id = "profile-a";
        user.userProfiles[1].id = "profile-b";
        both.write<LauncherProfilesFile>().authenticationDatabase["user-0002"].username = "other";
    }

    // An unknown id selects nobody and keeps the user selected before.
    auto unknown = call("setSelectedUser", R"({"userId": "user-9999"})");
    // The id is looked up before anything changes, so the earlier selection survives and no entry
    // for the unknown id appears.
    ASSERT_TRUE(unknown.failed());
    EXPECT_EQ(*unknown.error(), "NO_SUCH_USER");
    EXPECT_EQ(users().selectedUserId, "5ce3d8f0bdab8a5744d60820b4fa6e75");
    EXPECT_EQ(users().userMap.size(), 2u);

    // Its token valid for the moment: several profiles leave none selected.
    auth.answerWith("/validate", 204);
    auto chosen = call("setSelectedUser", R"({"userId": "user-0002"})");
    ASSERT_FALSE(chosen.failed()) << *chosen.error();
    // Compared as exact text: a plain true is wrapped under "value" and indented with a tab.
    EXPECT_EQ(*chosen.value(), "{\n\t\"value\" : true\n}");
    EXPECT_EQ(users().selectedUserId, "user-0002");
    // With two profiles there is no obvious choice, so the user is selected without one and the
    // page has to choose.
    EXPECT_TRUE(users().userMap["user-0002"].selectedProfileId.empty());
    ASSERT_TRUE(profiles().selectedUser);
    EXPECT_EQ(profiles().selectedUser->account, "user-0002");
    // In the stored selection this is an empty string that is present, not a missing value.
    EXPECT_EQ(profiles().selectedUser->profile, std::optional<std::string>(""));

    auto profile = call("setSelectedUserProfile", R"({"userProfileId": "profile-b"})");
    ASSERT_FALSE(profile.failed());
    EXPECT_EQ(users().userMap["user-0002"].selectedProfileId, "profile-b");
    // The choice must reach the stored selection too, or it would be lost at the next start.
    EXPECT_EQ(profiles().selectedUser->profile, std::optional<std::string>("profile-b"));
    // An unknown profile is no failure: it clears the selection.
    ASSERT_FALSE(call("setSelectedUserProfile", R"({"userProfileId": "nope"})").failed());
    EXPECT_TRUE(users().userMap["user-0002"].selectedProfileId.empty());
    // From here the fake judges tokens itself again: it knows the first user's and refuses
    // "unknown".
    auth.answerNormally();

    // The single-profile user gets its profile back; its token still valid.
    ASSERT_FALSE(
        call("setSelectedUser", R"({"userId": "5c0b1a2e9d4f4e7a8b3c6d1e2f3a4b5c"})").failed());
    EXPECT_EQ(users().userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].selectedProfileId,
              "9f8e7d6c5b4a49382716a5b4c3d2e1f0");

    // A user whose token is refused is removed when selected.
    auto refused = call("setSelectedUser", R"({"userId": "user-0002"})");
    ASSERT_TRUE(refused.failed());
    EXPECT_EQ(*refused.error(), "INVALID_CREDENTIALS");
    // The refused user leaves both models and nobody is selected afterwards; there is no return to
    // the user selected before. The first user's entry remains.
    EXPECT_EQ(users().userMap.count("user-0002"), 0u);
    EXPECT_TRUE(users().selectedUserId.empty());
    EXPECT_EQ(profiles().authenticationDatabase.count("user-0002"), 0u);
    EXPECT_EQ(users().userMap.count("5ce3d8f0bdab8a5744d60820b4fa6e75"), 1u);
}

TEST_F(AccountOperationsTest, LogoutAndTheProfileOfNobody) {
    // Nobody has logged in yet, so there is no user whose profile could be set.
    auto none =
        call("setSelectedUserProfile", R"({"userProfileId": "9f8e7d6c5b4a49382716a5b4c3d2e1f0"})");
    ASSERT_TRUE(none.failed());
    EXPECT_EQ(*none.error(), "NO_USER_SELECTED");
    // Logging out without a user counts as success, so a caller need not check first.
    EXPECT_FALSE(call("logout").failed());

    signIn();
    auto out = call("logout");
    ASSERT_FALSE(out.failed());
    EXPECT_EQ(*out.value(), "{\n\t\"value\" : true\n}");
    EXPECT_TRUE(users().userMap.empty());
    EXPECT_TRUE(profiles().authenticationDatabase.empty());
    EXPECT_FALSE(profiles().selectedUser);
}

// Two logins start while the service holds its answers. The second call must return at once, yet
// its request must wait for the first one to finish.
TEST_F(AccountOperationsTest, CallsOfOneOperationRunOneAfterTheOtherWithoutBlockingTheCaller) {
    // Both logins go to a held copy of the service.
    vantor::test::LoopbackResponse account;
    account.contentType = "application/json";
    // An account of its own, so the last check can tell that the answer came from the held
    // address.
    account.body = R"({"accessToken": "held", "clientToken": "c", "user": {"id": "user-0003"}})";
    auto gate = service.serveGated("/held/authenticate", account);
    // The service's address is handed over at construction, so the controller of SetUp is replaced
    // by one that uses the held address.
    controller.reset();
    controller::storeLauncherType(controller::launcherTypeJava);
    auto settings = serviceSettings();
    settings.accounts.authenticationBaseUrl = service.httpsUrl("/held");
    controller = std::make_shared<controller::LauncherController>(
        &vantor::filesystem::default_filesystem(), workDirectory, std::nullopt, std::nullopt,
        std::nullopt, true, settings);
    // The start's own work has to be finished, so that the gate sees nothing but the two logins.
    ASSERT_TRUE(waitUntilIdle());

    const std::string parameters = R"({"username": "a", "password": "b", "keepLoggedIn": false})";
    // Gives back a future for the answer; starting the call and waiting for its result are thus
    // separate steps.
    auto callLogin = [&] {
        return controller::callMethodJson(controller->methodTable(), "login", parameters,
                                          controller->tasks(), true);
    };
    auto first = callLogin();
    // The first request must be held at the service before the second call starts, or the test
    // would not show which one waits.
    ASSERT_TRUE(gate->waitForInFlight(1));
    // The second call returns while the first is held.
    auto caller = std::async(std::launch::async, callLogin);
    // Runs on another thread, so a call that blocks shows up as a timeout and not as a test that
    // hangs.
    const bool returned = caller.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Opened before the assertion: the future of std::async waits for its thread when destroyed,
    // so leaving the test with the gate shut could hang.
    gate->open();
    ASSERT_TRUE(returned);
    auto second = caller.get();
    EXPECT_FALSE(first.get().failed());
    EXPECT_FALSE(second.get().failed());
    EXPECT_EQ(gate->completed(), 2);
    // Both requests were answered, but no more than one was in progress at any time, so the second
    // was sent only after the first had ended.
    EXPECT_EQ(gate->maxInFlight(), 1);
    EXPECT_EQ(users().selectedUserId, "user-0003");
}

// Makes no controller in SetUp, so each test can write the file or script the service before the
// start's check runs.
class StartupCheckTest : public AccountsTest {
protected:
    // A profiles file with a kept login under the given access token.
    void writeKeptLogin(const std::string& accessToken) {
        // The JSON is put together from two raw strings. The quotes around the token are the last
        // character of the first and the first character of the second.
        writeText(profilesFile(), R"({
  "clientToken": "generated-client",
  "authenticationDatabase": {
    "5ce3d8f0bdab8a5744d60820b4fa6e75": {
      "accessToken": ")" + accessToken +
                                      R"(",
      "username": "corin",
      "profiles": {"9f8e7d6c5b4a49382716a5b4c3d2e1f0": {"displayName": "CorinVale"}}
    }
  },
  "selectedUser": {"account": "5ce3d8f0bdab8a5744d60820b4fa6e75", "profile": "9f8e7d6c5b4a49382716a5b4c3d2e1f0"}
})");
    }
};

TEST_F(StartupCheckTest, AKeptLoginWithAValidTokenComesBackOnline) {
    // A token the fake issued: a first login, then a fresh controller.
    makeSettledController();
    ASSERT_FALSE(login(kPassword, true).failed());
    // Ends the first controller, so the stored login is complete before a new one starts from it.
    controller.reset();
    {
        ModelDataStore<Users>::Accessor store;
        // Emptied so that the user found below was restored from the stored login and is not left
        // over from the first controller.
        store.write() = Users();
    }

    makeSettledController();
    Users now = users();
    EXPECT_FALSE(now.offline);
    EXPECT_EQ(now.selectedUserId, "5ce3d8f0bdab8a5744d60820b4fa6e75");
    EXPECT_EQ(now.userMap["5ce3d8f0bdab8a5744d60820b4fa6e75"].selectedProfileId,
              "9f8e7d6c5b4a49382716a5b4c3d2e1f0");
    // Counts over the whole test. The first start had no login to check, so the single request
    // belongs to the second start.
    EXPECT_EQ(auth.bodies("/validate").size(), 1u);
}

TEST_F(StartupCheckTest, AKeptLoginTheServiceRefusesIsForgotten) {
    // A token the fake did not issue, so it refuses both the check and the refresh.
    writeKeptLogin("revoked");
    makeSettledController();
    EXPECT_TRUE(users().userMap.empty());
    EXPECT_TRUE(users().selectedUserId.empty());
    EXPECT_TRUE(profiles().authenticationDatabase.empty());
    // One refresh is tried before the login is dropped from both models.
    EXPECT_EQ(auth.bodies("/refresh").size(), 1u);
}

TEST_F(StartupCheckTest, AnUnreachableServiceKeepsTheLoginOffline) {
    writeKeptLogin("anything");
    // Without an address the status applies to the whole service. It has to be set before the
    // controller is made, whose start sends the check.
    auth.answerWith(503);
    makeSettledController();
    Users now = users();
    EXPECT_TRUE(now.offline);
    // An unanswered check is no refusal, so no refresh is tried and the stored login is kept for a
    // later start.
    EXPECT_TRUE(auth.bodies("/refresh").empty());
    EXPECT_EQ(now.selectedUserId, "5ce3d8f0bdab8a5744d60820b4fa6e75");
    EXPECT_EQ(profiles().authenticationDatabase.count("5ce3d8f0bdab8a5744d60820b4fa6e75"), 1u);
}

}  // namespace
}  // namespace accounts_test
