// The second game's products, downloads and settings.

#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/UnbuiltOperation.h"

namespace controller {

std::future<MethodResult<void>> LauncherController::launchProduct(const ProductParams& /*params*/) {
    return unbuiltAsyncOperation<void>("launchProduct");
}

std::future<MethodResult<void>> LauncherController::installProduct(
    const ProductParams& /*params*/) {
    return unbuiltAsyncOperation<void>("installProduct");
}

std::future<MethodResult<void>> LauncherController::removeProduct(
    const RemoveProductParams& /*params*/) {
    return unbuiltAsyncOperation<void>("removeProduct");
}

MethodResult<void> LauncherController::updateProductInfo(const ProductParams& /*params*/) {
    return unbuiltOperation<void>("updateProductInfo");
}

std::future<MethodResult<void>> LauncherController::repairProduct(const ProductParams& /*params*/) {
    return unbuiltAsyncOperation<void>("repairProduct");
}

MethodResult<void> LauncherController::pauseDownload(const DownloadEntryParams& /*params*/) {
    return unbuiltOperation<void>("pauseDownload");
}

std::future<MethodResult<void>> LauncherController::resumeDownload(
    const DownloadEntryParams& /*params*/) {
    return unbuiltAsyncOperation<void>("resumeDownload");
}

std::future<MethodResult<void>> LauncherController::cancelDownload(
    const DownloadEntryParams& /*params*/) {
    return unbuiltAsyncOperation<void>("cancelDownload");
}

MethodResult<void> LauncherController::setProductLibraryDir(const DirParams& /*params*/) {
    return unbuiltOperation<void>("setProductLibraryDir");
}

MethodResult<void> LauncherController::setLocale(const ValueParams& /*params*/) {
    return unbuiltOperation<void>("setLocale");
}

MethodResult<void> LauncherController::setChannel(const ValueParams& /*params*/) {
    return unbuiltOperation<void>("setChannel");
}

}  // namespace controller
