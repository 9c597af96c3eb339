/*
 * Collects the values that replace "${name}" in the argument templates. The selected user and
 * profile give the identity, and configuration, version data and directories give the rest. Each
 * part has a fallback, so the map holds the same keys with no user, no resolution or no assets
 * name.
 */
#include "launcher/core/game/launch/Placeholders.h"

#include "launcher/core/game/launch/RandomHex.h"

#include <json/json.h>

#include <map>
#include <vector>

namespace launch {

using model::tarvelund_java::User;
using model::tarvelund_java::Users;

namespace {

constexpr std::uint32_t defaultWidth = 854;
constexpr std::uint32_t defaultHeight = 480;

// Returns null when the selected id matches no user; the callers treat that as playing without an
// account. The pointer is into the map, so users must outlive it.
const User* selectedUser(const Users& users) {
    const auto found = users.userMap.find(users.selectedUserId);
    return found == users.userMap.end() ? nullptr : &found->second;
}

std::string writeJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

// The user's properties as a list of objects and grouped by name.
std::pair<std::string, std::string> propertyTexts(const User* user) {
    Json::Value list(Json::arrayValue);
    Json::Value grouped(Json::objectValue);
    if (user != nullptr) {
        for (const auto& property : user->userData.properties) {
            Json::Value item(Json::objectValue);
            item["userId"] = property.userId;
            item["profileId"] = property.profileId;
            item["name"] = property.name;
            item["value"] = property.value;
            list.append(item);
            // The first append turns the new null member into an array, so properties a=1 and a=2
            // give {"a": ["1", "2"]}. Without a user the two texts are an empty array and an empty
            // object.
            grouped[property.name].append(property.value);
        }
    }
    return {writeJson(list), writeJson(grouped)};
}

std::string joined(const std::string& base, std::initializer_list<const char*> parts,
                   const std::string& last, char separator) {
    std::string text = base;
    for (const char* part : parts) {
        text += separator;
        text += part;
    }
    // An empty last part adds no trailing separator: "/w" with "assets" gives "/w/assets", and
    // with "virtual" and "legacy" as well it gives "/w/assets/virtual/legacy".
    if (!last.empty()) {
        text += separator;
        text += last;
    }
    return text;
}

}  // namespace

AuthIdentity resolveAuthIdentity(const Users& users) {
    if (const User* user = selectedUser(users)) {
        for (const auto& profile : user->userProfiles) {
            if (profile.id == user->selectedProfileId) {
                // An "@" in the username marks the account as "vantor"; any other username is
                // "legacy".
                const bool vantorAccount = user->userData.username.find('@') != std::string::npos;
                return {profile.name, profile.id, vantorAccount ? "vantor" : "legacy"};
            }
        }
    }
    // Also reached when a user is selected but none of its profiles has the selected id. The 16
    // bytes give 32 hexadecimal digits, different on each call.
    return {"Player", randomHexString(16), "legacy"};
}

PlaceholderMap buildPlaceholders(const PlaceholderInputs& inputs) {
    const auto& configuration = inputs.configuration;
    const auto& launchConfiguration = inputs.launchConfiguration;
    // Resolved once and reused, because a second call could give another random id and auth_uuid
    // would then differ from the one in auth_session.
    const AuthIdentity identity = resolveAuthIdentity(inputs.users);
    const User* user = selectedUser(inputs.users);
    const auto [propertiesList, propertiesObject] = propertyTexts(user);
    const std::uint32_t width =
        configuration.resolution ? configuration.resolution->width : defaultWidth;
    const std::uint32_t height =
        configuration.resolution ? configuration.resolution->height : defaultHeight;
    const std::string assetsName = launchConfiguration.assets.value_or("legacy");
    const char separator = inputs.system.pathSeparator();
    const std::string accessToken = user != nullptr ? user->accessToken : std::string();
    // Needs a selected user with at least one profile and offline mode off. Otherwise auth_session
    // is "-", though auth_access_token still carries the user's token.
    const bool online = !inputs.users.offline && user != nullptr && !user->userProfiles.empty();

    PlaceholderMap map;
    map["user_type"] = identity.userType;
    map["auth_player_name"] = identity.playerName;
    map["auth_uuid"] = identity.uuid;
    map["auth_access_token"] = accessToken;
    map["profile_name"] = configuration.name;
    map["version_name"] = launchConfiguration.id;
    map["assets_index_name"] = assetsName;
    map["user_properties_map"] = propertiesList;
    map["user_properties"] = propertiesObject;
    map["game_directory"] = inputs.gameDirectory;
    map["game_assets"] = joined(inputs.workDirectory, {"assets", "virtual"}, assetsName, separator);
    map["assets_root"] = joined(inputs.workDirectory, {"assets"}, "", separator);
    map["version_type"] = launchConfiguration.type;
    map["resolution_width"] = std::to_string(width);
    map["resolution_height"] = std::to_string(height);
    map["language"] = inputs.language;
    map["auth_session"] = online ? "token:" + accessToken + ":" + identity.uuid : "-";
    return map;
}

}  // namespace launch
