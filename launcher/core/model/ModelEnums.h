/*
 * Defines the states, intents and choices that the model records hold, each enum paired with a
 * reflection entry at the end that lists its values again for JSON. A new value has to go into
 * both places, and renaming one changes the text that is read and written.
 */
#pragma once
// Enums of the model records. They travel in JSON as the names of their values.

#include <cstdint>
#include "common/src/reflection/Reflection.h"

namespace model {

enum class DownloadIntent : std::int32_t { Install = 0, Update, Repair };

enum class DownloadState : std::int32_t {
    Idle = 0,
    Preparing,
    Downloading,
    Paused,
    Finalizing,
    Succeeded,
    Errored,
    Cancelled,
};

// Shares names with DownloadState but not numbers: Downloading is 1 here and 2 there, Cancelled 9
// here and 7 there. Convert between the two by name, never by a cast.
enum class GameInstanceState : std::int32_t {
    Waiting = 0,
    Downloading,
    LaunchFailed,
    Ready,
    Running,
    Ended,
    Crashed,
    InstallFailed,
    UpdateFailed,
    Cancelled,
    Paused,
};

// Idle and NoAction are separate values; a new Product starts in Idle.
enum class ProductState : std::int32_t {
    Idle = 0,
    UpdateProductInfo,
    InstallProduct,
    PauseInstall,
    ResumeInstall,
    CancelInstall,
    LaunchProduct,
    RepairProduct,
    RemoveProduct,
    NoAction,
};

}  // namespace model

namespace model::tarvelund_java {

enum class GameVersionStatus : std::int32_t { LocalOnly = 0, OutOfDate, Ready, Unavailable };

enum class RuleAction : std::int32_t { Allow = 0, Disallow };

enum class ConfigurationSortMode : std::int32_t { ByLastPlayed = 0, ByName };

}  // namespace model::tarvelund_java

// Stands outside the namespaces, hence the fully qualified type; the values follow unqualified.
VANTOR_REFLECT_ENUM(model::DownloadIntent, "DownloadIntent", Install, Update, Repair)
VANTOR_REFLECT_ENUM(model::DownloadState, "DownloadState", Idle, Preparing, Downloading, Paused,
                    Finalizing, Succeeded, Errored, Cancelled)
VANTOR_REFLECT_ENUM(model::GameInstanceState, "GameInstanceState", Waiting, Downloading,
                    LaunchFailed, Ready, Running, Ended, Crashed, InstallFailed, UpdateFailed,
                    Cancelled, Paused)
VANTOR_REFLECT_ENUM(model::ProductState, "ProductState", Idle, UpdateProductInfo, InstallProduct,
                    PauseInstall, ResumeInstall, CancelInstall, LaunchProduct, RepairProduct,
                    RemoveProduct, NoAction)
VANTOR_REFLECT_ENUM(model::tarvelund_java::GameVersionStatus, "GameVersionStatus", LocalOnly,
                    OutOfDate, Ready, Unavailable)
VANTOR_REFLECT_ENUM(model::tarvelund_java::RuleAction, "RuleAction", Allow, Disallow)
VANTOR_REFLECT_ENUM(model::tarvelund_java::ConfigurationSortMode, "ConfigurationSortMode",
                    ByLastPlayed, ByName)
