// Legacy accounts of the Java game and their IP security questions.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

std::future<MethodResult<tarvelund_java::AuthResult>> LauncherController::login(
    const LoginParams& /*params*/) {
    return unbuiltAsyncOperation<tarvelund_java::AuthResult>("login");
}

std::future<MethodResult<void>> LauncherController::reconnect() {
    return unbuiltAsyncOperation<void>("reconnect");
}

std::future<MethodResult<BoolResult>> LauncherController::setSelectedUser(
    const SelectedUserParams& /*params*/) {
    return unbuiltAsyncOperation<BoolResult>("setSelectedUser");
}

MethodResult<BoolResult> LauncherController::setSelectedUserProfile(
    const UserProfileParams& /*params*/) {
    return unbuiltOperation<BoolResult>("setSelectedUserProfile");
}

MethodResult<BoolResult> LauncherController::logout() {
    return unbuiltOperation<BoolResult>("logout");
}

std::future<MethodResult<model::tarvelund_java::IPSecurityStateUI>>
LauncherController::getSecurityQuestions(const SecurityQuestionsParams& /*params*/) {
    return unbuiltAsyncOperation<model::tarvelund_java::IPSecurityStateUI>("getSecurityQuestions");
}

std::future<MethodResult<void>> LauncherController::validateSecurityQuestions(
    const SecurityAnswersParams& /*params*/) {
    return unbuiltAsyncOperation<void>("validateSecurityQuestions");
}

}  // namespace controller
