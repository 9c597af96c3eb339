/*
 * Fills two models of the data store: the core's version from the build info, and the system
 * information from SystemUtils and the two folders the caller passes in. Each model is written
 * through its own accessor.
 */
#include "launcher/application/entry/StartupModels.h"

#include "common/src/utils/buildinfo/BuildInfo.h"
#include "launcher/core/io/SystemUtils.h"
#include "launcher/core/model/SystemInfo.h"
#include "launcher/core/model/Versions.h"
#include "launcher/core/utils/ModelDataStore.h"

namespace launcher_entry {

void setupSystemInfo(const vantor::filesystem::path& workDirectory,
                     const vantor::filesystem::path& applicationDirectory) {
    const buildinfo::BuildInfo& build = buildinfo::buildInfo();
    {
        // The inner block ends this accessor before the one for SystemInfo is made, so the two are
        // not held together.
        ModelDataStore<model::Versions>::Accessor versions;
        versions.write().core = model::VersionInfo(build.version, build.commit, build.buildTime);
    }
    ModelDataStore<model::SystemInfo>::Accessor systemInfo;
    model::SystemInfo& info = systemInfo.write();
    info.name = "linux";
    info.version = SystemUtils::getOsVersion();
    info.arch = SystemUtils::getNativeArchitecture();
    info.languages = SystemUtils::getPreferredUiLanguages();
    info.workDir = workDirectory.nativeString();
    info.appDir = applicationDirectory.nativeString();
    info.updateMethod = "restart";
    info.capabilities.clipboard = true;
    info.capabilities.fileDialogs = true;
}

}  // namespace launcher_entry
