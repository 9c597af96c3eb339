// Skins and capes of the Java game.

#include "launcher/core/controller/ErrorTexts.h"
#include "launcher/core/controller/LauncherController.h"

namespace controller {

namespace {

using error_texts::kNoSkinManager;

// The promise is fulfilled before it goes out of scope, so the future is ready at once and get()
// returns the failure as a value instead of throwing. The shared state lives on in the returned
// future.
template <typename T>
std::future<MethodResult<T>> readyFailure(const char* text) {
    std::promise<MethodResult<T>> result;
    result.set_value(MethodResult<T>::failure(text));
    return result.get_future();
}

}  // namespace

// Without a manager the failure still comes as a future, through readyFailure, so the caller waits
// in the same way whether or not a task was started.
std::future<MethodResult<tarvelund_java::Capes>> LauncherController::getCapes(
    const ProfileParams& params) {
    if (!skinManager_) {
        return readyFailure<tarvelund_java::Capes>(kNoSkinManager);
    }
    return skinManager_->getCapes(params.profileId);
}

// Works on the caller's thread and returns the result directly, so a missing manager needs no
// ready future here.
MethodResult<model::tarvelund_java::Skin> LauncherController::saveSkin(
    const SkinOnlyParams& params) {
    if (!skinManager_) {
        return MethodResult<model::tarvelund_java::Skin>::failure(kNoSkinManager);
    }
    return skinManager_->addCustomSkin(params.skin);
}

MethodResult<void> LauncherController::deleteSkin(const SkinIdParams& params) {
    if (!skinManager_) {
        return MethodResult<void>::failure(kNoSkinManager);
    }
    return skinManager_->deleteCustomSkin(params.id);
}

std::future<MethodResult<model::tarvelund_java::Skin>> LauncherController::getActiveSkin(
    const ProfileParams& params) {
    if (!skinManager_) {
        return readyFailure<model::tarvelund_java::Skin>(kNoSkinManager);
    }
    return skinManager_->getActiveSkin(params.profileId);
}

std::future<MethodResult<void>> LauncherController::activateSkin(const SkinParams& params) {
    if (!skinManager_) {
        return readyFailure<void>(kNoSkinManager);
    }
    return skinManager_->activateSkin(params.skin, params.profileId);
}

}  // namespace controller
