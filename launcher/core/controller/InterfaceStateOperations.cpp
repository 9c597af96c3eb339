// The pages' key-value state.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

MethodResult<OptionalStringResult> LauncherController::getStore(const KeyParams& /*params*/) {
    return unbuiltOperation<OptionalStringResult>("getStore");
}

MethodResult<void> LauncherController::setStore(const KeyValueParams& /*params*/) {
    return unbuiltOperation<void>("setStore");
}

MethodResult<void> LauncherController::clearStore(const KeyParams& /*params*/) {
    return unbuiltOperation<void>("clearStore");
}

}  // namespace controller
