// Xbox sign-in.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

std::future<MethodResult<XalUserResult>> LauncherController::getInitialXalUserData() {
    return unbuiltAsyncOperation<XalUserResult>("getInitialXalUserData");
}

std::future<MethodResult<XalUserResult>> LauncherController::xalSignIn() {
    return unbuiltAsyncOperation<XalUserResult>("xalSignIn");
}

std::future<MethodResult<void>> LauncherController::xalSignOut() {
    return unbuiltAsyncOperation<void>("xalSignOut");
}

std::future<MethodResult<XalUserResult>> LauncherController::xalSignInSilently() {
    return unbuiltAsyncOperation<XalUserResult>("xalSignIn");
}

}  // namespace controller
