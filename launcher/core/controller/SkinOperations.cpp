// Skins and capes of the Java game.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

std::future<MethodResult<tarvelund_java::Capes>> LauncherController::getCapes(
    const ProfileParams& /*params*/) {
    return unbuiltAsyncOperation<tarvelund_java::Capes>("getCapes");
}

MethodResult<model::tarvelund_java::Skin> LauncherController::saveSkin(
    const SkinOnlyParams& /*params*/) {
    return unbuiltOperation<model::tarvelund_java::Skin>("saveSkin");
}

MethodResult<void> LauncherController::deleteSkin(const SkinIdParams& /*params*/) {
    return unbuiltOperation<void>("deleteSkin");
}

std::future<MethodResult<model::tarvelund_java::Skin>> LauncherController::getActiveSkin(
    const ProfileParams& /*params*/) {
    return unbuiltAsyncOperation<model::tarvelund_java::Skin>("getActiveSkin");
}

std::future<MethodResult<void>> LauncherController::activateSkin(const SkinParams& /*params*/) {
    return unbuiltAsyncOperation<void>("activateSkin");
}

}  // namespace controller
