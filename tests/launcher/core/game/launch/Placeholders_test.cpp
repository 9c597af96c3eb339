/*
 * Checks the map that launch::buildPlaceholders derives from a configuration, a version's launch
 * configuration, the users, a language, two folders and a system. The first test compares the
 * whole map, so an extra or missing key fails it too; the later ones look up single keys for the
 * fallbacks. signedInUsers gives the one-account state, which a test may spoil before it builds
 * the map.
 */
#include "launcher/core/game/launch/Placeholders.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using model::tarvelund_java::JavaLaunchConfiguration;
using model::tarvelund_java::TarvelundJavaConfiguration;
using model::tarvelund_java::User;
using model::tarvelund_java::Users;

// The system is handed in and not taken from the host, so the Windows path forms can be checked on
// a Linux build.
const launch::SystemIdentity windows10{"windows", "10.0", "x86_64"};
const launch::SystemIdentity linux64{"linux", "6.1", "x86_64"};

// The selected profile p1 is second in the list on purpose: code that simply took the first
// profile would yield "Other" and "p0".
Users signedInUsers() {
    User user;
    user.accessToken = "token-1";
    user.userProfiles = {{{}, "p0", "Other"}, {{}, "p1", "Alex"}};
    user.selectedProfileId = "p1";
    user.userData.username = "alex@example.org";
    // "twitch" occurs twice with "prefs" in between. The list form must keep this order, while the
    // grouped form sorts the names and gathers "abc" and "def" under one key.
    user.userData.properties = {{{}, "u1", "p1", "twitch", "abc"},
                                {{}, "u1", "p1", "prefs", "x"},
                                {{}, "u1", "p1", "twitch", "def"}};
    Users users;
    users.userMap["u1"] = user;
    users.selectedUserId = "u1";
    users.offline = false;
    return users;
}

TEST(PlaceholdersTest, SignedInUserOnWindows) {
    TarvelundJavaConfiguration configuration;
    configuration.name = "Modded";
    configuration.resolution = model::tarvelund_java::Resolution{{}, 1280, 720};
    JavaLaunchConfiguration launchConfiguration;
    launchConfiguration.id = "1.2";
    launchConfiguration.type = "release";
    launchConfiguration.assets = "1.2";
    const Users users = signedInUsers();

    const auto map = launch::buildPlaceholders(
        {configuration, launchConfiguration, users, "de-DE", "C:\\work", "C:\\games", windows10});
    // The fifth input, C:\work, is the base of assets_root and game_assets, and the sixth,
    // C:\games, becomes game_directory; two different values expose a mix-up. The property values
    // are compared as text, so tabs, blanks and key order count as well.
    const launch::PlaceholderMap expected = {
        {"user_type", "vantor"},
        {"auth_player_name", "Alex"},
        {"auth_uuid", "p1"},
        {"auth_access_token", "token-1"},
        {"profile_name", "Modded"},
        {"version_name", "1.2"},
        {"assets_index_name", "1.2"},
        {"user_properties_map",
         "[\n\t{\n\t\t\"name\" : \"twitch\",\n\t\t\"profileId\" : \"p1\",\n\t\t\"userId\" : "
         "\"u1\",\n\t\t\"value\" : \"abc\"\n\t},\n\t{\n\t\t\"name\" : \"prefs\",\n\t\t"
         "\"profileId\" : \"p1\",\n\t\t\"userId\" : \"u1\",\n\t\t\"value\" : \"x\"\n\t},\n\t{\n"
         "\t\t\"name\" : \"twitch\",\n\t\t\"profileId\" : \"p1\",\n\t\t\"userId\" : \"u1\",\n\t\t"
         "\"value\" : \"def\"\n\t}\n]"},
        {"user_properties",
         "{\n\t\"prefs\" : \n\t[\n\t\t\"x\"\n\t],\n\t\"twitch\" : "
         "\n\t[\n\t\t\"abc\",\n\t\t\"def\"\n"
         "\t]\n}"},
        {"game_directory", "C:\\games"},
        {"game_assets", "C:\\work\\assets\\virtual\\1.2"},
        {"assets_root", "C:\\work\\assets"},
        {"version_type", "release"},
        {"resolution_width", "1280"},
        {"resolution_height", "720"},
        {"language", "de-DE"},
        {"auth_session", "token:token-1:p1"},
    };
    EXPECT_EQ(map, expected);
}

TEST(PlaceholdersTest, AnonymousPlayerOnLinux) {
    const TarvelundJavaConfiguration configuration;
    const JavaLaunchConfiguration launchConfiguration;
    const Users users;
    // Built twice from equal input, because the id of a player without a profile must differ from
    // one build to the next.
    const auto first = launch::buildPlaceholders(
        {configuration, launchConfiguration, users, "", "/home/alex/tv", ".", linux64});
    const auto second = launch::buildPlaceholders(
        {configuration, launchConfiguration, users, "", "/home/alex/tv", ".", linux64});

    EXPECT_EQ(first.at("auth_player_name"), "Player");
    EXPECT_TRUE(std::regex_match(first.at("auth_uuid"), std::regex("[0-9a-f]{32}")));
    EXPECT_NE(first.at("auth_uuid"), second.at("auth_uuid"));
    EXPECT_EQ(first.at("user_type"), "legacy");
    EXPECT_EQ(first.at("auth_access_token"), "");
    // An empty access token gives "-" and not "token::" with an id.
    EXPECT_EQ(first.at("auth_session"), "-");
    EXPECT_EQ(first.at("user_properties_map"), "[]");
    EXPECT_EQ(first.at("user_properties"), "{}");
    EXPECT_EQ(first.at("resolution_width"), "854");
    EXPECT_EQ(first.at("resolution_height"), "480");
    // The empty assets name is replaced before the path is put together, so "legacy" turns up in
    // game_assets as well.
    EXPECT_EQ(first.at("assets_index_name"), "legacy");
    EXPECT_EQ(first.at("game_assets"), "/home/alex/tv/assets/virtual/legacy");
    EXPECT_EQ(first.at("game_directory"), ".");
}

// A selected profile that is not in the list affects the name, id and user type only; the token
// still comes from the account.
TEST(PlaceholdersTest, MissingProfileRunsAsPlayerButKeepsToken) {
    Users users = signedInUsers();
    users.userMap["u1"].selectedProfileId = "gone";
    users.userMap["u1"].userData.properties.clear();
    const TarvelundJavaConfiguration configuration;
    const JavaLaunchConfiguration launchConfiguration;
    const auto map = launch::buildPlaceholders(
        {configuration, launchConfiguration, users, "", "/w", "/w", linux64});
    EXPECT_EQ(map.at("auth_player_name"), "Player");
    EXPECT_EQ(map.at("user_type"), "legacy");
    EXPECT_EQ(map.at("auth_access_token"), "token-1");
    // The id is random here, so it is read from the same map: both entries must use one generated
    // value.
    EXPECT_EQ(map.at("auth_session"), "token:token-1:" + map.at("auth_uuid"));
    EXPECT_EQ(map.at("user_properties_map"), "[]");
    EXPECT_EQ(map.at("user_properties"), "{}");

    // The token is still set, so the offline flag alone is what turns the session into "-".
    users.offline = true;
    EXPECT_EQ(launch::buildPlaceholders(
                  {configuration, launchConfiguration, users, "", "/w", "/w", linux64})
                  .at("auth_session"),
              "-");
}

}  // namespace
