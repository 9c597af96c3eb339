/*
 * Compares the reflection descriptors of the launcher's records and enums with a table of expected
 * shapes. The table consists of case objects whose template arguments carry the type, its base and
 * its member count; checkAll passes each one to the check overload for records or for enums. That
 * overload fetches the descriptor by type and tests its identity, kind and members, and for a
 * record also its size, its base link and the defaults of a value made from it. A change to a
 * record's described members or to an enum's values therefore needs a matching change in the
 * table.
 */
#include "common/src/reflection/Reflection.h"
#include "common/src/vashel/ReleaseSelection.h"
#include "launcher/core/model/AccountResponse.h"
#include "launcher/core/model/Constants.h"
#include "launcher/core/model/ControllerParams.h"
#include "launcher/core/model/ControllerResults.h"
#include "launcher/core/model/Credits.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/GameVersions.h"
#include "launcher/core/model/JavaConfiguration.h"
#include "launcher/core/model/LaunchError.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/model/LegacyProfilesFile.h"
#include "launcher/core/model/ModelEnums.h"
#include "launcher/core/model/ModelInfo.h"
#include "launcher/core/model/ProductInfo.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/model/SecurityChallenge.h"
#include "launcher/core/model/Skins.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Users.h"
#include "launcher/core/model/VersionFile.h"
#include "launcher/core/model/Versions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

// Generic code (the controller's method table, the interface bridge) reaches
// model records through their descriptors alone, so every record and enum of
// the model must have one complete descriptor.

namespace {

// Each record with its base and the number of members it describes.
template <typename R, typename Base, std::size_t FieldCount>
struct RecordCase {};

// Each enum with its name and the number of its values.
template <typename E, std::size_t ValueCount>
struct EnumCase {
    // The name is a run-time member because a string literal cannot be a template argument.
    // Records carry no name, as their trace label comes from typeid.
    const char* name;
};

// Everything it needs is deduced from the type of the argument, so the argument itself stays
// unnamed. A failing ASSERT leaves only this function, and checkAll goes on with the next record.
template <typename R, typename Base, std::size_t FieldCount>
void check(RecordCase<R, Base, FieldCount>) {
    // The text of typeid is up to the compiler and may be mangled; it only marks which record a
    // failure belongs to.
    SCOPED_TRACE(typeid(R).name());
    const reflection::TypeInfo& type = reflection::typeInfo<R>();
    // Two requests must give the same object and not merely equal ones, because descriptors are
    // compared by address, as the base check below does.
    ASSERT_EQ(&type, &reflection::typeInfo<R>()) << "one descriptor per record";
    // Has to hold before structInfo() is dereferenced two lines down, hence an ASSERT that ends
    // the check.
    ASSERT_EQ(type.kind, reflection::TypeKind::Struct);
    EXPECT_EQ(type.size, sizeof(R));
    const reflection::StructTypeInfo& record = *type.structInfo();
    // Counts the record's own members without those of its base: TarvelundJavaConfiguration lists
    // 4, and the 8 of ConfigurationBase are reached through the base link.
    ASSERT_EQ(record.fields.size(), FieldCount);
    // Starts at 1 to compare each member with the one before it, so 8 members give 7 comparisons
    // and a single member gives none. Offsets must rise strictly, which also rules out a member
    // that is listed twice.
    for (std::size_t i = 1; i < record.fields.size(); ++i) {
        EXPECT_LT(record.fields[i - 1].offset, record.fields[i].offset)
            << record.fields[i].key << " is listed out of declaration order";
    }
    // Decided at compile time: for a record without a base the other branch is discarded, so
    // typeInfo is never instantiated with void.
    if constexpr (std::is_void_v<Base>) {
        EXPECT_EQ(record.base, nullptr);
    } else {
        // The link must lead to the very descriptor that the base type itself returns. A longer
        // chain is covered link by link, since each base has a row of its own in the table.
        EXPECT_EQ(record.base, reflection::typeInfo<Base>().structInfo());
    }
    // A value made from the descriptor alone starts with the record's defaults.
    reflection::StructPtr made(type);
    // An ASSERT, because the pointer is dereferenced in the next step.
    ASSERT_NE(made.as<R>(), nullptr);
    // Both values are compared as JSON text, so no record needs an equality operator. It sets the
    // value built through the descriptor against one built by the normal constructor.
    EXPECT_EQ(reflection::toJson(*made.as<R>()), reflection::toJson(R()));
}

// The enum counterpart: the type and the count come from the template arguments, the expected name
// from the object. The name is the bare one, without its namespace.
template <typename E, std::size_t ValueCount>
void check(EnumCase<E, ValueCount> expected) {
    SCOPED_TRACE(expected.name);
    const reflection::TypeInfo& type = reflection::typeInfo<E>();
    ASSERT_EQ(&type, &reflection::typeInfo<E>()) << "one descriptor per enum";
    // Guards the enumInfo() calls that follow, which make sense only for an enum descriptor.
    ASSERT_EQ(type.kind, reflection::TypeKind::Enum);
    EXPECT_EQ(type.enumInfo()->name(), expected.name);
    const auto& entries = type.enumInfo()->entries();
    // The count comes first, because the loop below looks only at entries that exist and would
    // pass on a list that is too short.
    ASSERT_EQ(entries.size(), ValueCount);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entry i must have the value i, so the values start at 0 and run on without gaps or
        // repeats. With 4 entries they are 0, 1, 2 and 3; an enumerator with a value of its own,
        // or entries listed in another order, would fail here.
        EXPECT_EQ(entries[i].value, static_cast<std::int64_t>(i)) << entries[i].name;
    }
}

// Each case has a type of its own, so they come as a parameter pack and not as an array. The fold
// over the comma operator runs the checks from left to right, and overload resolution picks the
// record or the enum version for each.
template <typename... Cases>
void checkAll(Cases... cases) {
    (check(cases), ...);
}

TEST(ModelDescriptors, EveryRecordHasOneCompleteDescriptor) {
    // The number is the count of the record's own members, so it changes when a member is added to
    // or removed from that record, but not when its base changes. AssetIndexInfo, for example, has
    // 1 here and inherits 1 from IdentifiedDownload and 3 from DownloadInfo, 5 in all. A record
    // whose base changes needs its second argument changed too.
    checkAll(
        RecordCase<AccountProfile, void, 10>{}, RecordCase<AccountUserClaim, void, 2>{},
        RecordCase<AccountUserProperty, void, 5>{}, RecordCase<AccountUser, void, 14>{},
        RecordCase<AccountResponse, void, 6>{}, RecordCase<model::Constants, void, 3>{},
        RecordCase<IdParams, void, 1>{}, RecordCase<PathParams, void, 1>{},
        RecordCase<CopyFileParams, void, 2>{}, RecordCase<NumericIdParams, void, 1>{},
        RecordCase<KeyParams, void, 1>{}, RecordCase<KeyValueParams, void, 2>{},
        RecordCase<LoginParams, void, 3>{}, RecordCase<SelectedUserParams, void, 1>{},
        RecordCase<UserProfileParams, void, 1>{}, RecordCase<SecurityQuestionsParams, void, 1>{},
        RecordCase<SecurityAnswer, void, 2>{}, RecordCase<SecurityAnswersParams, void, 1>{},
        RecordCase<ConfigurationParams, void, 1>{},
        RecordCase<UpdateConfigurationParams, void, 2>{},
        RecordCase<ConfigurationIdParams, void, 1>{},
        RecordCase<DownloadConfigurationParams, void, 2>{}, RecordCase<SettingsParams, void, 1>{},
        RecordCase<VersionIdParams, void, 1>{}, RecordCase<ProfileParams, void, 1>{},
        RecordCase<SkinOnlyParams, void, 1>{}, RecordCase<SkinIdParams, void, 1>{},
        RecordCase<SkinParams, void, 2>{}, RecordCase<ProductParams, void, 1>{},
        RecordCase<RemoveProductParams, void, 2>{}, RecordCase<DownloadEntryParams, void, 1>{},
        RecordCase<DirParams, void, 1>{}, RecordCase<ValueParams, void, 1>{},
        RecordCase<controller::BoolResult, void, 1>{}, RecordCase<controller::XalUser, void, 2>{},
        RecordCase<controller::tarvelund_java::AuthResult, void, 1>{},
        RecordCase<controller::tarvelund_java::Cape, void, 3>{},
        RecordCase<controller::tarvelund_java::Capes, void, 1>{},
        RecordCase<model::tarvelund_java::IPSecurityStateUI, void, 2>{},
        RecordCase<OptionalStringResult, void, 1>{}, RecordCase<XalUserResult, void, 1>{},
        RecordCase<CreditsLibrary, void, 4>{}, RecordCase<Credits, void, 1>{},
        RecordCase<model::Download, void, 8>{}, RecordCase<model::DownloadQueue, void, 4>{},
        RecordCase<model::CrashData, void, 3>{}, RecordCase<model::GameInstance, void, 8>{},
        RecordCase<model::GameInstances, void, 1>{},
        RecordCase<model::tarvelund_java::GameVersionInfo, model::tarvelund_java::GameVersion, 3>{},
        RecordCase<model::tarvelund_java::GameVersions, void, 2>{},
        RecordCase<model::tarvelund_java::Resolution, void, 2>{},
        RecordCase<model::tarvelund_java::ConfigurationBase, void, 8>{},
        RecordCase<model::tarvelund_java::TarvelundJavaConfiguration,
                   model::tarvelund_java::ConfigurationBase, 4>{},
        RecordCase<model::LaunchErrorFile, void, 3>{}, RecordCase<model::LaunchError, void, 5>{},
        RecordCase<model::tarvelund_quellmar::QuellmarSettings, void, 2>{},
        RecordCase<model::tarvelund_quellmar::LauncherSettings, void, 10>{},
        RecordCase<model::tarvelund_java::LegacyProfilesFileHeader, void, 1>{},
        RecordCase<model::tarvelund_java::LegacyProfile, model::tarvelund_java::ConfigurationBase,
                   3>{},
        RecordCase<model::tarvelund_java::LegacyAuthenticationEntry, void, 5>{},
        RecordCase<model::tarvelund_java::LegacyProfilesFile, void, 6>{},
        RecordCase<model::ModelInfo, void, 2>{}, RecordCase<model::PendingUpdate, void, 3>{},
        RecordCase<model::Product, void, 7>{}, RecordCase<model::ProductInfo, void, 1>{},
        RecordCase<model::tarvelund_java::LauncherProfileSettings, void, 13>{},
        RecordCase<model::tarvelund_java::LauncherVersion, void, 3>{},
        RecordCase<model::tarvelund_java::SelectedUser, void, 2>{},
        RecordCase<model::tarvelund_java::AuthenticationDatabaseProperty, void, 4>{},
        RecordCase<model::tarvelund_java::AuthenticationDatabaseProfile, void, 1>{},
        RecordCase<model::tarvelund_java::AuthenticationDatabaseEntry, void, 4>{},
        RecordCase<model::tarvelund_java::LauncherProfilesFile, void, 10>{},
        RecordCase<SecurityAnswerRef, void, 1>{}, RecordCase<SecurityQuestion, void, 2>{},
        RecordCase<SecurityChallenge, void, 2>{},
        RecordCase<model::tarvelund_java::Skin, void, 9>{},
        RecordCase<model::tarvelund_java::Skins, void, 2>{},
        RecordCase<model::SystemCapabilities, void, 2>{}, RecordCase<model::SystemInfo, void, 8>{},
        RecordCase<model::tarvelund_java::UserProfile, void, 2>{},
        RecordCase<model::tarvelund_java::UserClaim, void, 1>{},
        RecordCase<model::tarvelund_java::UserDataProperty, void, 4>{},
        RecordCase<model::tarvelund_java::UserData, void, 3>{},
        RecordCase<model::tarvelund_java::User, void, 7>{},
        RecordCase<model::tarvelund_java::Users, void, 4>{},
        RecordCase<model::tarvelund_java::DownloadInfo, void, 3>{},
        RecordCase<model::tarvelund_java::IdentifiedDownload, model::tarvelund_java::DownloadInfo,
                   1>{},
        RecordCase<model::tarvelund_java::LibraryArtifact, model::tarvelund_java::DownloadInfo,
                   1>{},
        RecordCase<model::tarvelund_java::AssetIndexInfo, model::tarvelund_java::IdentifiedDownload,
                   1>{},
        RecordCase<model::tarvelund_java::RuleOs, void, 3>{},
        RecordCase<model::tarvelund_java::Rule, void, 3>{},
        RecordCase<model::tarvelund_java::ArgumentEntry, void, 2>{},
        RecordCase<model::tarvelund_java::Arguments, void, 2>{},
        RecordCase<model::tarvelund_java::LibraryDownloads, void, 2>{},
        RecordCase<model::tarvelund_java::ExtractRules, void, 1>{},
        RecordCase<model::tarvelund_java::Library, void, 6>{},
        RecordCase<model::tarvelund_java::LoggingConfiguration, void, 3>{},
        RecordCase<model::tarvelund_java::VersionManifestEntry, void, 5>{},
        RecordCase<model::tarvelund_java::GameVersion, model::tarvelund_java::VersionManifestEntry,
                   12>{},
        RecordCase<model::VersionInfo, void, 5>{}, RecordCase<model::Versions, void, 3>{});
}

TEST(ModelDescriptors, EveryEnumHasOneCompleteDescriptor) {
    // The number is the count of values, and the highest value is one less: the 11 of
    // GameInstanceState run from 0 to 10. A new enumerator needs the count raised here, and its
    // descriptor entry has to stand at the position that equals its value.
    checkAll(EnumCase<model::LaunchErrors, 34>{"LaunchErrors"},
             EnumCase<model::LaunchErrorFileState, 5>{"LaunchErrorFileState"},
             EnumCase<model::DownloadIntent, 3>{"DownloadIntent"},
             EnumCase<model::DownloadState, 8>{"DownloadState"},
             EnumCase<model::GameInstanceState, 11>{"GameInstanceState"},
             EnumCase<model::ProductState, 10>{"ProductState"},
             EnumCase<model::tarvelund_java::GameVersionStatus, 4>{"GameVersionStatus"},
             EnumCase<model::tarvelund_java::RuleAction, 2>{"RuleAction"},
             EnumCase<model::tarvelund_java::ConfigurationSortMode, 2>{"ConfigurationSortMode"},
             EnumCase<vashel::SelectionStrategy, 3>{"SelectionStrategy"});
}

}  // namespace
