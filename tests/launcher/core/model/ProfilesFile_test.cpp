/*
 * Checks two behaviours of the profiles file record in memory, without any JSON: removing a user,
 * and assigning its settings from an rvalue. Removal has to keep the account map and the selected
 * user consistent with each other.
 */
#include "launcher/core/model/ProfilesFile.h"

#include <gtest/gtest.h>

namespace {

using model::tarvelund_java::AuthenticationDatabaseEntry;
using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::SelectedUser;

TEST(LauncherProfilesFile, RemoveUserForgetsTheAccountAndItsSelection) {
    LauncherProfilesFile file;
    file.authenticationDatabase["alice"] = AuthenticationDatabaseEntry();
    file.authenticationDatabase["bob"] = AuthenticationDatabaseEntry();
    file.selectedUser = SelectedUser("alice");

    // Removing an account that is not selected must leave the selection alone.
    file.removeUser("bob");
    EXPECT_EQ(file.authenticationDatabase.count("bob"), 0u);
    ASSERT_TRUE(file.selectedUser);
    EXPECT_EQ(file.selectedUser->account, "alice");

    // Removing the selected account also clears the selection, so it cannot refer to an account
    // that is gone from the map.
    file.removeUser("alice");
    EXPECT_TRUE(file.authenticationDatabase.empty());
    EXPECT_FALSE(file.selectedUser);

    file.removeUser("nobody");  // unknown ids change nothing
    EXPECT_TRUE(file.authenticationDatabase.empty());
}

}  // namespace

namespace {

TEST(LauncherProfilesFile, MovingSettingsRecordsCopiesThem) {
    model::tarvelund_java::LauncherProfilesFile file;
    file.settings.locale = "sv-SE";
    model::tarvelund_java::LauncherProfilesFile target;
    // Despite std::move, the settings record is copied, so the source keeps its locale. Callers
    // must not expect a move to empty the source or to be cheap.
    target.settings = std::move(file.settings);
    EXPECT_EQ(target.settings.locale, "sv-SE");
    EXPECT_EQ(file.settings.locale, "sv-SE");  // NOLINT(bugprone-use-after-move)
}

}  // namespace
