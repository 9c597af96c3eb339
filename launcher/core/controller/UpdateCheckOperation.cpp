// Whether a newer launcher is published.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

std::future<MethodResult<BoolResult>> LauncherController::checkForUpdates() {
    return unbuiltAsyncOperation<BoolResult>("checkForUpdates");
}

}  // namespace controller
