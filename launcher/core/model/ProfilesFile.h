#pragma once
// "launcher_profiles.json": the Java game launcher's settings, launch
// configurations, stored accounts and selected account.

#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/ModelEnums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_java {

struct LauncherProfileSettings {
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

struct LauncherVersion {
    std::string name;
    std::int32_t format = 21;
    std::int32_t profilesFormat = 2;
};

struct SelectedUser {
    SelectedUser() = default;
    explicit SelectedUser(std::string accountId) : account(std::move(accountId)) {}

    std::string account;
    std::optional<std::string> profile;
};

struct AuthenticationDatabaseProperty {
    std::string userId;
    std::string profileId;
    std::string name;
    std::string value;
};

struct AuthenticationDatabaseProfile {
    std::string displayName;
};

struct AuthenticationDatabaseEntry {
    std::optional<std::string> accessToken;
    std::optional<std::string> username;
    std::vector<AuthenticationDatabaseProperty> properties;
    std::map<std::string, AuthenticationDatabaseProfile> profiles;
};

struct LauncherProfilesFile {
    LauncherProfileSettings settings;
    LauncherVersion launcherVersion;
    std::string clientToken;
    std::map<std::string, TarvelundJavaConfiguration> profiles;
    std::map<std::string, AuthenticationDatabaseEntry> authenticationDatabase;
    std::optional<SelectedUser> selectedUser;
    std::optional<std::vector<std::string>> customChannels;
    std::optional<vashel::SelectionStrategy> updateStrategy;
    std::optional<std::string> analyticsToken;
    std::optional<std::int32_t> analyticsFailCount;

    // Forgets the account and, when it is the selected one, the selection.
    void removeUser(const std::string& userId);
};

}  // namespace model::tarvelund_java
