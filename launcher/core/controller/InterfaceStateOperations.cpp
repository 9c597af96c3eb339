// The pages' key-value state. Only an active controller has a store; the
// pages of an inactive one never call these.

#include "launcher/core/controller/LauncherController.h"

namespace controller {

MethodResult<OptionalStringResult> LauncherController::getStore(const KeyParams& params) {
    OptionalStringResult result;
    if (interfaceState_) {
        result.value = interfaceState_->get(params.key);
    }
    return MethodResult<OptionalStringResult>::success(std::move(result));
}

MethodResult<void> LauncherController::setStore(const KeyValueParams& params) {
    if (interfaceState_) {
        interfaceState_->set(params.key, params.value);
    }
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::clearStore(const KeyParams& params) {
    if (interfaceState_) {
        interfaceState_->remove(params.key);
    }
    return MethodResult<void>::success();
}

}  // namespace controller
