// Operations every launcher type offers: the shell, the packaged pages, game
// instances, the main window and the model dump.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

#include <optional>
#include <string>
#include <utility>

namespace controller {

MethodResult<void> LauncherController::openDirectory(const PathParams& /*params*/) {
    return unbuiltOperation<void>("openDirectory");
}

MethodResult<void> LauncherController::openFile(const PathParams& /*params*/) {
    return unbuiltOperation<void>("openFile");
}

MethodResult<void> LauncherController::extractFile(const CopyFileParams& params) {
    if (std::optional<std::string> error =
            extractFileHook_(params.path, vantor::filesystem::path(params.destination))) {
        return MethodResult<void>::failure(std::move(*error));
    }
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::clearInstance(const NumericIdParams& /*params*/) {
    return unbuiltOperation<void>("clearInstance");
}

MethodResult<void> LauncherController::showLog(const NumericIdParams& params) {
    showLogHook_(params.id);
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::closeMainWindow() {
    closeMainWindowHook_();
    return MethodResult<void>::success();
}

MethodResult<void> LauncherController::dumpState() {
    return unbuiltOperation<void>("dumpState");
}

}  // namespace controller
