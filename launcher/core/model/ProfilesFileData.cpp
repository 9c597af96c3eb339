/*
 * Turns the text of a profiles file into the current record. The text is parsed once, a small
 * probe reads the layout version from the result, and the JSON then goes either straight into the
 * record or through the legacy records and the conversion. Conversion folds old per-profile
 * options into the launcher-wide settings and regroups the accounts by user id. Problems gather in
 * one error context, which is logged and decides the return value.
 */
#include "launcher/core/model/ProfilesFileData.h"

#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "common/src/utils/logging/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace model::tarvelund_java {

namespace {

constexpr std::int32_t legacyProfilesFormat = 1;

// "%FT%TZ" of a time at 100 ns resolution: seven digits of fraction.
std::string formatTenthsOfMicroseconds(std::chrono::system_clock::time_point time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto ticks = std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count();
    std::int64_t seconds = ticks / 10'000'000;
    std::int64_t fraction = ticks % 10'000'000;
    // Division truncates toward zero, so a time before 1970 can leave a negative remainder.
    // Borrowing a second brings it into 0 to 9,999,999: -1 tick gives seconds 0 and fraction -1,
    // then -1 and 9,999,999, printed as 1969-12-31T23:59:59.9999999Z.
    if (fraction < 0) {
        fraction += 10'000'000;
        --seconds;
    }
    // floor, not a truncating cast, so that a time before 1970 falls on its own day and the time
    // of day stays non-negative.
    const std::chrono::sys_days day{std::chrono::floor<std::chrono::days>(
        std::chrono::sys_seconds{std::chrono::seconds{seconds}})};
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{std::chrono::seconds{seconds} - day.time_since_epoch()};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%07lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()),
                  static_cast<long long>(fraction));
    return text;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

}  // namespace

std::string ProfilesFileData::legacyBaseTime() {
    return formatTenthsOfMicroseconds(std::chrono::system_clock::time_point());
}

bool ProfilesFileData::read(LauncherProfilesFile& record, std::string_view text,
                            const std::string& path) {
    // No text counts as success: the record keeps the values it came with.
    if (text.empty()) {
        return true;
    }
    LOG_INFO(startup) << "Reading preferences on path: " << path;
    reflection::ErrorContext context(path);
    Json::Value json;
    if (!reflection::parseJson(json, text, context) || context.hasErrors()) {
        logParseErrors(context);
        return false;
    }
    // The probe meets every other key as unknown: its errors mean nothing.
    LegacyProfilesFileHeader header;
    // A separate context keeps the probe's errors out of the one that decides the result.
    reflection::ErrorContext probeContext(std::string("Internal"));
    reflection::fromJson(header, json, probeContext);
    if (header.launcherVersion.profilesFormat == legacyProfilesFormat) {
        LegacyProfilesFile old;
        reflection::fromJson(old, json, context);
        convertLegacyFile(record, old);
    } else {
        reflection::fromJson(record, json, context);
    }
    if (context.hasErrors()) {
        logParseErrors(context);
        return false;
    }
    return true;
}

void ProfilesFileData::logParseErrors(const reflection::ErrorContext& context) {
    for (const auto& [where, message] : context.errors()) {
        LOG_BREADCRUMB(Error, config) << where << ": " << message;
    }
    LOG_BREADCRUMB(Error, config) << "Failed to parse preferences";
    // The details stay in the breadcrumbs; the reported event carries a fixed text.
    REPORT_EVENT(Error) << "Failed to parse preferences";
}

// launcherVersion is not copied, so the record keeps its own profilesFormat, 2 by default.
void ProfilesFileData::convertLegacyFile(LauncherProfilesFile& record,
                                         const LegacyProfilesFile& old) {
    record.clientToken = old.clientToken;
    convertLegacyProfiles(record, old);
    convertLegacyAuthentication(record, old);
}

void ProfilesFileData::convertLegacyProfiles(LauncherProfilesFile& record,
                                             const LegacyProfilesFile& old) {
    const std::string base = legacyBaseTime();
    std::vector<TarvelundJavaConfiguration*> releaseCandidates;
    std::vector<TarvelundJavaConfiguration*> snapshotCandidates;
    // The loop switches settings in one direction, so a single profile is enough to change one and
    // a later profile can't undo it.
    auto& settings = record.settings;
    for (const auto& [id, profile] : old.profiles) {
        TarvelundJavaConfiguration built;
        static_cast<ConfigurationBase&>(built) = static_cast<const ConfigurationBase&>(profile);
        built.type = "custom";
        // An id that the record already holds keeps its entry, and the steps below then change
        // that one. The reference stays valid while more are added, because std::map does not move
        // its nodes; the candidate lists rely on this.
        TarvelundJavaConfiguration& configuration =
            record.profiles.try_emplace(id, std::move(built)).first->second;

        if (profile.allowedReleaseTypes) {
            const auto& types = *profile.allowedReleaseTypes;
            if (contains(types, "snapshot")) {
                if (!configuration.lastVersionId) {
                    snapshotCandidates.push_back(&configuration);
                }
                settings.enableSnapshots = true;
            }
            if (contains(types, "old_alpha") || contains(types, "old_beta")) {
                settings.enableHistorical = true;
            }
        } else if (!configuration.lastVersionId) {
            // Reached when the list is missing altogether; a list such as ["release"] makes the
            // profile no candidate.
            releaseCandidates.push_back(&configuration);
        }
        if (profile.javaDir || profile.javaArgs) {
            settings.enableAdvanced = true;
        }
        if (profile.useFennowCrashService && !*profile.useFennowCrashService) {
            settings.crashAssistance = false;
        }
        if (profile.launcherVisibilityOnGameClose &&
            profile.launcherVisibilityOnGameClose->find("keep") != std::string::npos) {
            settings.keepLauncherOpen = true;
            settings.showGameLog = true;
        }
        configuration.created = base;
        // The profile selected in the old file gets the current time and so ranks as the last
        // used; the others share the base time.
        configuration.lastUsed = old.selectedProfile && *old.selectedProfile == id
                                     ? formatTenthsOfMicroseconds(std::chrono::system_clock::now())
                                     : base;
    }
    // A lone candidate becomes the profile for the latest release; with two or more, they stay
    // "custom" and keep the base creation time. Snapshots are handled alike: one profile with no
    // list and one listing "snapshot", neither with a fixed version, become "latest-release" and
    // "latest-snapshot".
    if (releaseCandidates.size() == 1) {
        releaseCandidates.front()->type = "latest-release";
        releaseCandidates.front()->icon = "Meadow";
        releaseCandidates.front()->created.reset();
    }
    if (snapshotCandidates.size() == 1) {
        snapshotCandidates.front()->type = "latest-snapshot";
        snapshotCandidates.front()->icon = "Workbench";
        snapshotCandidates.front()->created.reset();
    }
}

void ProfilesFileData::convertLegacyAuthentication(LauncherProfilesFile& record,
                                                   const LegacyProfilesFile& old) {
    for (const auto& [key, entry] : old.authenticationDatabase) {
        // Without a userid there is no key for the new map; if this was the selected entry, no
        // selection is made from it.
        if (!entry.userid) {
            continue;
        }
        // Entries that share a userid merge: keys "p1" and "p2" with userid "u" give one account
        // "u", with a profile for each key that has a uuid, and the token and username of "p2",
        // the later key.
        AuthenticationDatabaseEntry& user = record.authenticationDatabase[*entry.userid];
        user.accessToken = entry.accessToken;
        user.username = entry.username;
        if (entry.uuid) {
            AuthenticationDatabaseProfile profile;
            profile.displayName = entry.displayName.value_or("[Unknown]");
            user.profiles[key] = std::move(profile);
        }
        if (old.selectedUser && *old.selectedUser == key) {
            SelectedUser selected(*entry.userid);
            if (entry.uuid) {
                selected.profile = key;
            }
            record.selectedUser = std::move(selected);
        }
    }
}

}  // namespace model::tarvelund_java
