// The second game's own launcher, seen from the Java game's launcher: found
// through the entry its installer leaves in the user's registry, and started
// detached.

#include "common/src/utils/logging/Log.h"
#include "common/src/utils/platform/RegistryKey.h"
#include "launcher/core/controller/LauncherController.h"
#include "launcher/core/controller/OnceResult.h"
#include "launcher/core/game/process/Process.h"

namespace controller {

namespace {

constexpr const char16_t* kProductKey =
    u"Software\\Vantor\\InstalledProducts\\Tarvelund Quellmar Launcher";
constexpr const char16_t* kInstalledOnceKey = u"Software\\Vantor\\Tarvelund Quellmar Launcher";
// Registry texts are read into a buffer of this many UTF-16 units.
constexpr std::size_t kValueLength = 1024;

BoolResult boolResult(bool value) {
    BoolResult result;
    result.value = value;
    return result;
}

}  // namespace

std::optional<vantor::filesystem::path> LauncherController::findQuellmarLauncher() {
    platform::RegistryKey product(platform::kCurrentUser, kProductKey);
    if (product.isOpen()) {
        const auto location = product.readString(u"InstallLocation", kValueLength);
        const auto file = product.readString(u"InstallFile", kValueLength);
        LOG_DEBUG(startup) << "Quellmar Launcher is installed";
        return vantor::filesystem::path(std::u16string_view(location)) /
               vantor::filesystem::path(std::u16string_view(file));
    }
    platform::RegistryKey installedOnce(platform::kCurrentUser, kInstalledOnceKey);
    LOG_DEBUG(startup) << (installedOnce.isOpen() ? "Quellmar Launcher has been uninstalled"
                                                  : "Quellmar Launcher is not installed");
    return std::nullopt;
}

bool LauncherController::quellmarLauncherIsInstalled(
    const std::optional<vantor::filesystem::path>& executable) {
    // A relative path (the location's value missing or unreadable) would be
    // looked up wherever this process happens to run: not the launcher.
    if (!executable || executable->empty() || executable->is_relative()) {
        return false;
    }
    std::error_code ec;
    const auto status = filesystem_->status(*executable, ec);
    // Only a missing file counts: a query that fails otherwise leaves it present.
    return status.type != vantor::filesystem::file_type::not_found &&
           ec != std::errc::no_such_file_or_directory;
}

MethodResult<BoolResult> LauncherController::isQuellmarLauncherInstalled() {
    return MethodResult<BoolResult>::success(
        boolResult(quellmarLauncherIsInstalled(findQuellmarLauncher())));
}

std::future<MethodResult<BoolResult>> LauncherController::runQuellmarLauncher() {
    const auto executable = findQuellmarLauncher();
    if (!quellmarLauncherIsInstalled(executable)) {
        LOG_BREADCRUMB(Error, startup) << "Failed to run Quellmar Launcher";
        auto result = OnceResult<BoolResult>::create();
        result->complete(MethodResult<BoolResult>::success(boolResult(false)));
        return result->future();
    }
    std::error_code ec;
    auto canonical = filesystem_->canonical(*executable, ec);
    if (ec || canonical.empty()) {
        canonical = *executable;
    }
    return tasks_.run([canonical] {
        const bool started = Process::startStandalone(canonical.parent_path(), canonical);
        return MethodResult<BoolResult>::success(boolResult(started));
    });
}

}  // namespace controller
