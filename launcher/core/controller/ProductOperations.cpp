// The second game's products, downloads and settings.

#include "common/src/utils/logging/Log.h"
#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/MethodBinding.h"
#include "launcher/core/game/launch/GameInstanceLookups.h"
#include "launcher/core/model/DownloadQueue.h"
#include "launcher/core/model/GameInstances.h"
#include "launcher/core/model/LauncherSettings.h"
#include "launcher/core/utils/ModelDataStore.h"

#include <map>
#include <string>
#include <utility>

namespace controller {

namespace {

using model::ProductState;

// Lets a refusal that is known at once go back through the same future type as an operation that
// takes time, so callers need no second path for it.
std::future<MethodResult<void>> failedFuture(const char* text) {
    return readyResult(MethodResult<void>::failure(text));
}

// The member pointer picks which text of the settings to write, so one function serves the library
// folder, the locale and the channel. It checks nothing itself: a value that can be wrong has to
// be refused before this call.
template <typename Field>
MethodResult<void> writeLauncherSetting(Field model::tarvelund_quellmar::LauncherSettings::*field,
                                        const std::string& value) {
    ModelDataStore<model::tarvelund_quellmar::LauncherSettings>::Accessor settings;
    settings.write().*field = value;
    return MethodResult<void>::success();
}

}  // namespace

// Folds three cases into an empty result: no manager, no instance for the id, and an instance that
// refused the request. The callers cannot tell them apart and put their own error text on all of
// them.
std::optional<tarvelund_quellmar::ProductInstance::Completion>
LauncherController::requestProductState(const std::string& productId,
                                        model::ProductState requested) {
    if (!productManager_) {
        LOG_WARNING(product) << "No product manager for product " << productId;
        return std::nullopt;
    }
    return productManager_->changeProductState(productId, requested);
}

// Goes from the download entry to its game instance and from there to the product id. The result
// is empty when either step finds nothing or when the instance belongs to no product.
std::optional<std::string> LauncherController::lookupProductForDownload(
    const std::string& downloadEntryId) {
    ModelChangeBatch<model::DownloadQueue, model::GameInstances> batch;
    const auto instanceId = model::download_queue::gameInstanceIdOf(
        batch.read<model::DownloadQueue>(), downloadEntryId);
    if (!instanceId) {
        return std::nullopt;
    }
    const model::GameInstance* instance =
        model::game_instances::findById(batch.read<model::GameInstances>(), *instanceId);
    if (instance == nullptr || !instance->productId) {
        return std::nullopt;
    }
    // The id is copied into the result before the batch ends; the instance pointer refers to data
    // read through that batch and must not be kept beyond it.
    return instance->productId;
}

std::future<MethodResult<void>> LauncherController::launchProduct(const ProductParams& params) {
    auto completion = requestProductState(params.productId, ProductState::LaunchProduct);
    if (!completion) {
        return failedFuture(error_texts::kLaunchProductFailed);
    }
    // An accepted request proves that productManager_ is set, so it is used here without another
    // check. The event is extra: without an identity or an instance it is skipped and the launch
    // goes on.
    const auto instance = productManager_->findInstance(params.productId);
    if (userIdentity_ && instance) {
        std::map<std::string, std::string> context{
            {"product_id", params.productId},
            {"product_version", instance->installedVersion().value_or("")},
            {"product_channel", instance->channel()}};
        // Sending may refresh the services token, and the identity is locked
        // while a sign-in window is open: never on the caller's thread.
        tasks_.run([identity = userIdentity_, context = std::move(context)]() mutable {
            identity->sendEvent("launched_product", std::move(context));
        });
    }
    // The caller gets the completion of the launch request alone; whether the event was sent has
    // no effect on it.
    return std::move(*completion);
}

// The future comes from the instance when the request is accepted. A refused request gives a
// future that already holds the failure.
std::future<MethodResult<void>> LauncherController::installProduct(const ProductParams& params) {
    auto completion = requestProductState(params.productId, ProductState::InstallProduct);
    return completion ? std::move(*completion) : failedFuture(error_texts::kInstallProductFailed);
}

std::future<MethodResult<void>> LauncherController::removeProduct(
    const RemoveProductParams& params) {
    // "removeSaveData" is accepted and not acted on: a removal keeps the saves.
    auto completion = requestProductState(params.productId, ProductState::RemoveProduct);
    return completion ? std::move(*completion) : failedFuture(error_texts::kRemoveProductFailed);
}

// Drops the completion, so success means the update was accepted, not that it has finished.
MethodResult<void> LauncherController::updateProductInfo(const ProductParams& params) {
    if (!requestProductState(params.productId, ProductState::UpdateProductInfo)) {
        return MethodResult<void>::failure(error_texts::kUpdateProductInfoFailed);
    }
    return MethodResult<void>::success();
}

std::future<MethodResult<void>> LauncherController::repairProduct(const ProductParams& params) {
    auto completion = requestProductState(params.productId, ProductState::RepairProduct);
    return completion ? std::move(*completion) : failedFuture(error_texts::kRepairProductFailed);
}

MethodResult<void> LauncherController::pauseDownload(const DownloadEntryParams& params) {
    const auto productId = lookupProductForDownload(params.downloadEntryId);
    if (!productId) {
        LOG_WARNING(product) << "Failed to lookup product for download " << params.downloadEntryId
                             << ", so can't pause it";
        // With no product behind the entry there is nothing to pause, which counts as success here
        // and in cancelDownload(). resumeDownload() reports the same miss as a failure, because
        // its caller expects a download to go on.
        return MethodResult<void>::success();
    }
    // As with updateProductInfo(), only acceptance is reported: the installation may still be
    // running when this returns.
    if (!requestProductState(*productId, ProductState::PauseInstall)) {
        return MethodResult<void>::failure(error_texts::kPauseDownloadFailed);
    }
    return MethodResult<void>::success();
}

std::future<MethodResult<void>> LauncherController::resumeDownload(
    const DownloadEntryParams& params) {
    const auto productId = lookupProductForDownload(params.downloadEntryId);
    if (!productId) {
        LOG_WARNING(product) << "Failed to lookup product for download " << params.downloadEntryId
                             << ", so can't resume it";
        return failedFuture(error_texts::kNoSuchDownload);
    }
    auto completion = requestProductState(*productId, ProductState::ResumeInstall);
    return completion ? std::move(*completion) : failedFuture(error_texts::kResumeDownloadFailed);
}

std::future<MethodResult<void>> LauncherController::cancelDownload(
    const DownloadEntryParams& params) {
    const auto productId = lookupProductForDownload(params.downloadEntryId);
    if (!productId) {
        LOG_WARNING(product) << "Failed to lookup product for download " << params.downloadEntryId
                             << ", so can't cancel it";
        return readyResult(MethodResult<void>::success());
    }
    auto completion = requestProductState(*productId, ProductState::CancelInstall);
    return completion ? std::move(*completion) : failedFuture(error_texts::kCancelDownloadFailed);
}

MethodResult<void> LauncherController::setProductLibraryDir(const DirParams& params) {
    // A folder that is not there would only fail the next installation, far
    // from the choice that caused it: it is refused here, with the reason.
    if (params.dir.empty()) {
        // Empty is the launcher's own products folder.
        return writeLauncherSetting(&model::tarvelund_quellmar::LauncherSettings::productLibraryDir,
                                    params.dir);
    }
    std::error_code ec;
    const vantor::filesystem::file_status status =
        filesystem_->status(vantor::filesystem::path::from_native(params.dir), ec);
    // A query that fails for another reason, such as denied access, is answered like a missing
    // folder. This test has to come before the type test below, which would otherwise report a
    // missing path as not being a folder.
    if (ec || status.type == vantor::filesystem::file_type::not_found) {
        LOG_WARNING(product) << "Library folder " << params.dir << " does not exist";
        return MethodResult<void>::failure(error_texts::kLibraryFolderMissing);
    }
    if (status.type != vantor::filesystem::file_type::directory) {
        LOG_WARNING(product) << "Library folder " << params.dir << " is not a folder";
        return MethodResult<void>::failure(error_texts::kLibraryFolderNotAFolder);
    }
    // The text is stored as it was given, not in a resolved form, so a later reader converts it to
    // a path again.
    return writeLauncherSetting(&model::tarvelund_quellmar::LauncherSettings::productLibraryDir,
                                params.dir);
}

// Neither the locale nor the channel is compared with a list of known values; the text is stored
// as it is, empty included.
MethodResult<void> LauncherController::setLocale(const ValueParams& params) {
    return writeLauncherSetting(&model::tarvelund_quellmar::LauncherSettings::locale, params.value);
}

MethodResult<void> LauncherController::setChannel(const ValueParams& params) {
    return writeLauncherSetting(&model::tarvelund_quellmar::LauncherSettings::channel,
                                params.value);
}

}  // namespace controller
