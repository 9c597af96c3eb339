/*
 * Small records that each carry the arguments of one kind of operation, mostly a single id, path
 * or text. Larger arguments, such as a launch configuration, a skin or the profile settings, are
 * embedded by value from the model headers, so a record owns all it carries. The macros list the
 * fields for reflection, and a specialization of reflection::FromString at the end gives IdParams
 * a second input form. Records with equal fields remain separate types, so one cannot be passed
 * where another is expected.
 */
#pragma once
// Parameter records of the controller's interface operations, read from the
// pages. Records of one shape are distinct types, one per use.

#include "common/src/reflection/Reflection.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/Skins.h"

#include <cstdint>
#include <string>
#include <vector>

// A bare JSON string reads as the "id".
struct IdParams : reflection::ReflectedStruct {
    std::string id;
};

struct PathParams : reflection::ReflectedStruct {
    std::string path;
};

struct CopyFileParams : reflection::ReflectedStruct {
    std::string path;
    std::string destination;
};

struct NumericIdParams : reflection::ReflectedStruct {
    // Same type as GameInstance::id and Download::gameInstanceId, unlike the text ids of the other
    // records.
    std::uint32_t id = 0;
};

struct KeyParams : reflection::ReflectedStruct {
    std::string key;
};

struct KeyValueParams : reflection::ReflectedStruct {
    std::string key;
    std::string value;
};

struct LoginParams : reflection::ReflectedStruct {
    std::string username;
    std::string password;
    bool keepLoggedIn = false;
};

struct SelectedUserParams : reflection::ReflectedStruct {
    std::string userId;
};

struct UserProfileParams : reflection::ReflectedStruct {
    std::string userProfileId;
};

struct SecurityQuestionsParams : reflection::ReflectedStruct {
    std::string userId;
};

struct SecurityAnswer : reflection::ReflectedStruct {
    // Each answer carries its own id, of the same type as the entries of
    // IPSecurityStateUI::securityQuestions, so the pairing need not rest on list position.
    std::int32_t id = 0;
    std::string answer;
};

struct SecurityAnswersParams : reflection::ReflectedStruct {
    std::vector<SecurityAnswer> values;
};

// Holds a configuration without any id. The configuration type has no id member of its own, which
// is why UpdateConfigurationParams carries one beside it.
struct ConfigurationParams : reflection::ReflectedStruct {
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
};

struct UpdateConfigurationParams : reflection::ReflectedStruct {
    // Declaring the two-argument constructor below suppresses the implicit default one, so it is
    // asked for here. Without it the record could not be built empty and filled in afterwards.
    UpdateConfigurationParams() = default;
    // Both arguments are taken by value and moved into place: a caller that passes temporaries
    // pays for no deep copy, and one that passes named objects keeps its own.
    UpdateConfigurationParams(std::string configurationId,
                              model::tarvelund_java::TarvelundJavaConfiguration content)
        : id(std::move(configurationId)), configuration(std::move(content)) {}

    std::string id;
    model::tarvelund_java::TarvelundJavaConfiguration configuration;
};

struct ConfigurationIdParams : reflection::ReflectedStruct {
    std::string id;
};

struct DownloadConfigurationParams : reflection::ReflectedStruct {
    std::string id;
    // False unless set, so a default-built request asks for the download alone.
    bool playWhenCompleted = false;
};

struct SettingsParams : reflection::ReflectedStruct {
    model::tarvelund_java::LauncherProfileSettings settings;
};

struct VersionIdParams : reflection::ReflectedStruct {
    std::string versionId;
};

struct ProfileParams : reflection::ReflectedStruct {
    std::string profileId;
};

struct SkinOnlyParams : reflection::ReflectedStruct {
    model::tarvelund_java::Skin skin;
};

struct SkinIdParams : reflection::ReflectedStruct {
    std::string id;
};

// SkinOnlyParams with a profile id added. The skin is a full record here, whereas SkinIdParams
// refers to one by id.
struct SkinParams : reflection::ReflectedStruct {
    model::tarvelund_java::Skin skin;
    std::string profileId;
};

struct ProductParams : reflection::ReflectedStruct {
    std::string productId;
};

struct RemoveProductParams : reflection::ReflectedStruct {
    std::string productId;
    // False unless set: a record that never receives this flag does not ask for the save data to
    // go.
    bool removeSaveData = false;
};

struct DownloadEntryParams : reflection::ReflectedStruct {
    std::string downloadEntryId;
};

struct DirParams : reflection::ReflectedStruct {
    std::string dir;
};

struct ValueParams : reflection::ReflectedStruct {
    std::string value;
};

// Each list repeats the struct's fields in declaration order. A renamed or added field needs the
// same change here.
VANTOR_REFLECT_RECORD(IdParams, id)
VANTOR_REFLECT_RECORD(PathParams, path)
VANTOR_REFLECT_RECORD(CopyFileParams, path, destination)
VANTOR_REFLECT_RECORD(NumericIdParams, id)
VANTOR_REFLECT_RECORD(KeyParams, key)
VANTOR_REFLECT_RECORD(KeyValueParams, key, value)
VANTOR_REFLECT_RECORD(LoginParams, username, password, keepLoggedIn)
VANTOR_REFLECT_RECORD(SelectedUserParams, userId)
VANTOR_REFLECT_RECORD(UserProfileParams, userProfileId)
VANTOR_REFLECT_RECORD(SecurityQuestionsParams, userId)
VANTOR_REFLECT_RECORD(SecurityAnswer, id, answer)
VANTOR_REFLECT_RECORD(SecurityAnswersParams, values)
VANTOR_REFLECT_RECORD(ConfigurationParams, configuration)
VANTOR_REFLECT_RECORD(UpdateConfigurationParams, id, configuration)
VANTOR_REFLECT_RECORD(ConfigurationIdParams, id)
VANTOR_REFLECT_RECORD(DownloadConfigurationParams, id, playWhenCompleted)
VANTOR_REFLECT_RECORD(SettingsParams, settings)
VANTOR_REFLECT_RECORD(VersionIdParams, versionId)
VANTOR_REFLECT_RECORD(ProfileParams, profileId)
VANTOR_REFLECT_RECORD(SkinOnlyParams, skin)
VANTOR_REFLECT_RECORD(SkinIdParams, id)
VANTOR_REFLECT_RECORD(SkinParams, skin, profileId)
VANTOR_REFLECT_RECORD(ProductParams, productId)
VANTOR_REFLECT_RECORD(RemoveProductParams, productId, removeSaveData)
VANTOR_REFLECT_RECORD(DownloadEntryParams, downloadEntryId)
VANTOR_REFLECT_RECORD(DirParams, dir)
VANTOR_REFLECT_RECORD(ValueParams, value)

template <>
struct reflection::FromString<IdParams> {
    // Takes the text as it is, without checks: "abc" gives the id "abc", and an empty text gives
    // an empty id. As an explicit specialization, it must be declared before any code that would
    // instantiate FromString for IdParams.
    static void parse(IdParams& params, const std::string& text) {
        // Fills a fresh record and then assigns it whole, so the target's previous content is
        // replaced, base part included, and not just its id.
        IdParams parsed;
        parsed.id = text;
        params = std::move(parsed);
    }
};
