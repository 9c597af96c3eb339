// The Java game's launch configurations and launcher settings.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

MethodResult<UpdateConfigurationParams> LauncherController::createConfiguration(
    const ConfigurationParams& /*params*/) {
    return unbuiltOperation<UpdateConfigurationParams>("createConfiguration");
}

MethodResult<UpdateConfigurationParams> LauncherController::duplicateConfiguration(
    const IdParams& /*params*/) {
    return unbuiltOperation<UpdateConfigurationParams>("duplicateConfiguration");
}

MethodResult<IdParams> LauncherController::deleteConfiguration(const IdParams& /*params*/) {
    return unbuiltOperation<IdParams>("deleteConfiguration");
}

MethodResult<IdParams> LauncherController::updateConfiguration(
    const UpdateConfigurationParams& /*params*/) {
    return unbuiltOperation<IdParams>("updateConfiguration");
}

std::future<MethodResult<void>> LauncherController::downloadConfiguration(
    const DownloadConfigurationParams& /*params*/) {
    return unbuiltAsyncOperation<void>("downloadConfiguration");
}

MethodResult<void> LauncherController::updateSettings(const SettingsParams& /*params*/) {
    return unbuiltOperation<void>("updateSettings");
}

std::future<MethodResult<model::tarvelund_java::GameVersionInfo>>
LauncherController::requestFullVersionInfo(const VersionIdParams& /*params*/) {
    return unbuiltAsyncOperation<model::tarvelund_java::GameVersionInfo>("requestFullVersionInfo");
}

}  // namespace controller
