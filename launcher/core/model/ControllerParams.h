#pragma once
// Parameter records of the controller's interface operations, read from the
// pages. Records of one shape are distinct types, one per use.

#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Skins.h"

#include <cstdint>
#include <string>
#include <vector>

// A bare JSON string reads as the "id".
struct IdParams {
    std::string id;
};

struct PathParams {
    std::string path;
};

struct CopyFileParams {
    std::string path;
    std::string destination;
};

struct NumericIdParams {
    std::uint32_t id = 0;
};

struct KeyParams {
    std::string key;
};

struct KeyValueParams {
    std::string key;
    std::string value;
};

struct LoginParams {
    std::string username;
    std::string password;
    bool keepLoggedIn = false;
};

struct SelectedUserParams {
    std::string userId;
};

struct UserProfileParams {
    std::string userProfileId;
};

struct SecurityQuestionsParams {
    std::string userId;
};

struct SecurityAnswer {
    std::int32_t id = 0;
    std::string answer;
};

struct SecurityAnswersParams {
    std::vector<SecurityAnswer> values;
};

struct ConfigurationParams {
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
};

struct UpdateConfigurationParams {
    UpdateConfigurationParams() = default;
    UpdateConfigurationParams(std::string configurationId,
                              model::tarvelund_java::TarvelundJavaConfiguration content)
        : id(std::move(configurationId)), configuration(std::move(content)) {}

    std::string id;
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
};

struct ConfigurationIdParams {
    std::string id;
};

struct DownloadConfigurationParams {
    std::string id;
    bool playWhenCompleted = false;
};

struct SettingsParams {
    model::tarvelund_java::LauncherProfileSettings settings;
};

struct VersionIdParams {
    std::string versionId;
};

struct ProfileParams {
    std::string profileId;
};

struct SkinOnlyParams {
    model::tarvelund_java::Skin skin;
};

struct SkinIdParams {
    std::string id;
};

struct SkinParams {
    model::tarvelund_java::Skin skin;
    std::string profileId;
};

struct ProductParams {
    std::string productId;
};

struct RemoveProductParams {
    std::string productId;
    bool removeSaveData = false;
};

struct DownloadEntryParams {
    std::string downloadEntryId;
};

struct DirParams {
    std::string dir;
};

struct ValueParams {
    std::string value;
};
