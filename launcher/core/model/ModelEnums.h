#pragma once
// Enums of the model records. They travel in JSON as the names of their values.

#include <cstdint>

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
