// The Java game's launch configurations and launcher settings.

#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/OnceResult.h"
#include "launcher/core/model/ProfilesFile.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace controller {

using model::tarvelund_java::GameVersionInfo;
using model::tarvelund_java::LauncherProfilesFile;

namespace {

using error_texts::kNoJavaGame;

// The store's value is read only when error is false, because only a success fills it; the text
// and the id are moved out, so edit is spent afterwards.
MethodResult<IdParams> idResult(EditResult<std::string>&& edit) {
    if (edit.error) {
        return MethodResult<IdParams>::failure(std::move(edit.errorText));
    }
    IdParams result;
    result.id = std::move(*edit.value);
    return MethodResult<IdParams>::success(std::move(result));
}

// The future is already complete when it is returned, so a caller with no game controller or
// version manager can answer at once and nobody waits on a result that no callback would finish.
template <typename T>
std::future<MethodResult<T>> readyFailure(const char* text) {
    auto result = OnceResult<T>::create();
    result->complete(MethodResult<T>::failure(text));
    return result->future();
}

}  // namespace

// There is no failure branch because the store draws ids until one is free, so an insert cannot be
// refused.
MethodResult<UpdateConfigurationParams> LauncherController::createConfiguration(
    const ConfigurationParams& params) {
    auto created = configurationStore_.createConfiguration(params.configuration);
    return MethodResult<UpdateConfigurationParams>::success(
        UpdateConfigurationParams(std::move(created.id), std::move(created.configuration)));
}

MethodResult<UpdateConfigurationParams> LauncherController::duplicateConfiguration(
    const IdParams& params) {
    auto copy = configurationStore_.duplicateConfiguration(params.id);
    if (copy.error) {
        return MethodResult<UpdateConfigurationParams>::failure(std::move(copy.errorText));
    }
    return MethodResult<UpdateConfigurationParams>::success(
        UpdateConfigurationParams(std::move(copy.value->id), std::move(copy.value->configuration)));
}

MethodResult<IdParams> LauncherController::deleteConfiguration(const IdParams& params) {
    return idResult(configurationStore_.deleteConfiguration(params.id));
}

MethodResult<IdParams> LauncherController::updateConfiguration(
    const UpdateConfigurationParams& params) {
    return idResult(configurationStore_.updateConfiguration(params.id, params.configuration));
}

MethodResult<void> LauncherController::updateSettings(const SettingsParams& params) {
    // The accessor lives until the method returns, so the store stays held during the assignment.
    // Only the settings member is replaced; the profiles kept in the same model are left as they
    // are.
    ModelDataStore<LauncherProfilesFile>::Accessor profiles;
    profiles.write().settings = params.settings;
    return MethodResult<void>::success();
}

std::future<MethodResult<void>> LauncherController::downloadConfiguration(
    const DownloadConfigurationParams& params) {
    if (!javaGameController_) {
        return readyFailure<void>(kNoJavaGame);
    }
    auto result = OnceResult<void>::create();
    // Both callbacks below hold a copy of result, which keeps it alive after this method has
    // returned, until one of them completes it.
    auto future = result->future();
    auto onError = [result](const std::string& text) {
        LOG_BREADCRUMB(Error, game) << "Failed to download configuration: " << text;
        REPORT_EVENT(Error) << "Failed to download configuration";
        result->complete(MethodResult<void>::failure(text));
    };
    // The id and the play flag are copied because params may be gone when the download ends. The
    // games pointer does not own the controller, which must still exist when this callback runs.
    auto onDownloaded = [result, games = javaGameController_.get(), id = params.id,
                         play = params.playWhenCompleted] {
        // Without play, the end of the download is the answer. With play, the future stays open
        // until the launch reports, so a failed launch fails the call although the download
        // succeeded.
        if (!play) {
            result->complete(MethodResult<void>::success());
            return;
        }
        games->launch(
            id, [result] { result->complete(MethodResult<void>::success()); },
            [result](const std::string& text) {
                LOG_BREADCRUMB(Error, game) << "Failed to run configuration: " << text;
                REPORT_EVENT(Error) << "Failed to run configuration";
                result->complete(MethodResult<void>::failure(text));
            });
    };
    javaGameController_->downloadConfiguration(params.id, std::move(onDownloaded),
                                               std::move(onError));
    return future;
}

// Works in two steps: getVersion finds or downloads the version itself, then ensureParentVersions
// does the same for its chain of parents. The future succeeds only after both, and an error from
// either step goes through the same onError.
std::future<MethodResult<GameVersionInfo>> LauncherController::requestFullVersionInfo(
    const VersionIdParams& params) {
    if (!gameVersionManager_) {
        return readyFailure<GameVersionInfo>(kNoJavaGame);
    }
    auto result = OnceResult<GameVersionInfo>::create();
    auto future = result->future();
    auto onError = [result](const std::string& text) {
        result->complete(MethodResult<GameVersionInfo>::failure(text));
    };
    gameVersionManager_->getVersion(
        params.versionId,
        [result, onError, versions = gameVersionManager_.get()](const GameVersionInfo& version) {
            versions->ensureParentVersions(
                version,
                [result, version] {
                    // The version was captured by value, since the parents may need downloads and
                    // the reference passed to the outer callback need not last that long.
                    result->complete(MethodResult<GameVersionInfo>::success(version));
                },
                onError);
        },
        onError);
    return future;
}

}  // namespace controller
