// The second game's own launcher, seen from the Java game's launcher.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

MethodResult<BoolResult> LauncherController::isQuellmarLauncherInstalled() {
    return unbuiltOperation<BoolResult>("isQuellmarLauncherInstalled");
}

std::future<MethodResult<BoolResult>> LauncherController::runQuellmarLauncher() {
    return unbuiltAsyncOperation<BoolResult>("runQuellmarLauncher");
}

}  // namespace controller
