/*
 * Models the current layout as nested records whose defaults stand where no file was read.
 * Accounts are kept in a map by account id, and the selection refers to them by that id instead of
 * holding a copy, so removing an account has to look after the selection as well. A selected
 * profile is in turn a key of the selected account's profile map.
 */
#pragma once
// "launcher_profiles.json": the Java game launcher's settings, launch
// configurations, stored accounts and selected account.

#include "common/src/reflection/Reflection.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_java {

// Moving one copies it: the source keeps its value.
struct LauncherProfileSettings : reflection::ReflectedStruct {
    // Declaring the copy operations suppresses the implicit move ones, so an rvalue is copied;
    // without these lines a move could empty locale and channel. The default constructor has to be
    // declared too, since the copy constructor suppresses it.
    LauncherProfileSettings() = default;
    LauncherProfileSettings(const LauncherProfileSettings&) = default;
    LauncherProfileSettings& operator=(const LauncherProfileSettings&) = default;

    std::string locale;
    std::string channel = "release";
    ConfigurationSortMode profileSorting = ConfigurationSortMode::ByLastPlayed;
    bool showMenu = false;
    bool enableAnalytics = true;
    bool crashAssistance = true;
    bool keepLauncherOpen = false;
    bool showGameLog = false;
    bool enableAdvanced = false;
    bool enableSnapshots = false;
    bool enableReleases = true;
    bool enableHistorical = false;
    bool soundOn = false;
};

struct LauncherVersion : reflection::ReflectedStruct {
    std::string name;
    std::int32_t format = 21;
    // Decides how a file is read: exactly 1 takes the conversion path, and other values, this
    // default among them, are read as the current layout.
    std::int32_t profilesFormat = 2;
};

struct SelectedUser : reflection::ReflectedStruct {
    SelectedUser() = default;
    explicit SelectedUser(std::string accountId) : account(std::move(accountId)) {}

    // Key into authenticationDatabase; selectUser sets it just for an id that is stored there.
    std::string account;
    // Key into the account's profiles. Conversion leaves it unset for an entry without a uuid,
    // while selectUser sets an empty string.
    std::optional<std::string> profile;
};

struct AuthenticationDatabaseProperty : reflection::ReflectedStruct {
    std::string userId;
    std::string profileId;
    std::string name;
    std::string value;
};

struct AuthenticationDatabaseProfile : reflection::ReflectedStruct {
    std::string displayName;
};

struct AuthenticationDatabaseEntry : reflection::ReflectedStruct {
    std::optional<std::string> accessToken;
    std::optional<std::string> username;
    std::vector<AuthenticationDatabaseProperty> properties;
    // Keyed by profile id; a converted file uses the key of the old database entry here.
    std::map<std::string, AuthenticationDatabaseProfile> profiles;
};

struct LauncherProfilesFile : reflection::ReflectedStruct {
    LauncherProfileSettings settings;
    LauncherVersion launcherVersion;
    std::string clientToken;
    // Conversion keeps pointers to entries of this map while it adds more, which relies on
    // std::map not moving its nodes.
    std::map<std::string, TarvelundJavaConfiguration> profiles;
    std::map<std::string, AuthenticationDatabaseEntry> authenticationDatabase;
    std::optional<SelectedUser> selectedUser;
    std::optional<std::vector<std::string>> customChannels;
    std::optional<vashel::SelectionStrategy> updateStrategy;
    std::optional<std::string> analyticsToken;
    std::optional<std::int32_t> analyticsFailCount;

    // Forgets the account and, when it is the selected one, the selection.
    void removeUser(const std::string& userId);
    // Forgets the account and the selection, whichever account that named.
    void removeSelectedUser(const std::string& userId);
    // Selects a stored account with no profile yet; an empty id or one with
    // no stored entry changes nothing.
    bool selectUser(const std::string& userId);
    // The client token, or nothing while none was issued.
    std::optional<std::string> optionalClientToken() const;
};

}  // namespace model::tarvelund_java

// A field left out of its list is not read or written, so a new field has to be added here as
// well.
VANTOR_REFLECT_RECORD(model::tarvelund_java::LauncherProfileSettings, locale, channel,
                      profileSorting, showMenu, enableAnalytics, crashAssistance, keepLauncherOpen,
                      showGameLog, enableAdvanced, enableSnapshots, enableReleases,
                      enableHistorical, soundOn)
VANTOR_REFLECT_RECORD(model::tarvelund_java::LauncherVersion, name, format, profilesFormat)
VANTOR_REFLECT_RECORD(model::tarvelund_java::SelectedUser, account, profile)
VANTOR_REFLECT_RECORD(model::tarvelund_java::AuthenticationDatabaseProperty, userId, profileId,
                      name, value)
VANTOR_REFLECT_RECORD(model::tarvelund_java::AuthenticationDatabaseProfile, displayName)
VANTOR_REFLECT_RECORD(model::tarvelund_java::AuthenticationDatabaseEntry, accessToken, username,
                      properties, profiles)
VANTOR_REFLECT_RECORD(model::tarvelund_java::LauncherProfilesFile, settings, launcherVersion,
                      clientToken, profiles, authenticationDatabase, selectedUser, customChannels,
                      updateStrategy, analyticsToken, analyticsFailCount)
