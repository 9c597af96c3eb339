/*
 * One settings record with a nested QuellmarSettings. Optional fields tell "not set" from a real
 * value, while the plain ones fall back to the defaults given here. Since copies replace moves,
 * handing the record on with std::move leaves the source intact at the price of a full copy.
 */
#pragma once
// "launcher_settings.json": the second game's launcher settings. The bootstrap
// reads "deviceId", "updateStrategy" and "channel" from the same file.

#include "common/src/reflection/Reflection.h"
#include "common/src/vashel/ReleaseSelection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model::tarvelund_quellmar {

struct QuellmarSettings : reflection::ReflectedStruct {
    std::optional<bool> useDevBuild;
    std::optional<std::string> channelId;
};

// Moving one copies it: the source keeps its value.
struct LauncherSettings : reflection::ReflectedStruct {
    LauncherSettings() = default;
    LauncherSettings(const LauncherSettings&) = default;
    LauncherSettings& operator=(const LauncherSettings&) = default;

    std::int32_t formatVersion = 0;
    // Optional because any number, 0 included, could be a present value.
    std::optional<std::uint64_t> deviceId;
    std::string locale;
    std::vector<std::string> customChannels;
    // The only text here with a default that is not empty.
    std::string channel = "release";
    std::optional<vashel::SelectionStrategy> updateStrategy;
    std::string productLibraryDir;
    std::optional<std::string> tarvelundServicesUser;
    std::optional<std::string> tarvelundServicesEnvironment;
    // Absent as a whole, or present with each of its two fields optional in turn, so readers have
    // to test both levels.
    std::optional<QuellmarSettings> quellmarSettings;
};

}  // namespace model::tarvelund_quellmar

VANTOR_REFLECT_RECORD(model::tarvelund_quellmar::QuellmarSettings, useDevBuild, channelId)
VANTOR_REFLECT_RECORD(model::tarvelund_quellmar::LauncherSettings, formatVersion, deviceId, locale,
                      customChannels, channel, updateStrategy, productLibraryDir,
                      tarvelundServicesUser, tarvelundServicesEnvironment, quellmarSettings)
