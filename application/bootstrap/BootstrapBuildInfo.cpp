/*
 * Joins values fixed at build time with a few environment variables.
 */
#include "application/bootstrap/BootstrapBuildInfo.h"

#include <cstdlib>

namespace bootstrap {
namespace {

std::string environmentOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as not set.
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::move(fallback);
}

}  // namespace

const BootstrapBuildInfo& bootstrapBuildInfo() {
    // Filled by position, so the order must follow the struct's fields. The manifest variable is
    // read at the first call only; later changes have no effect.
    static const BootstrapBuildInfo info{
        VANTOR_BOOTSTRAP_VERSION,
        VANTOR_BOOTSTRAP_BUILD_TIME,
        VANTOR_BOOTSTRAP_COMMIT,
        environmentOr("VANTOR_UPDATE_MANIFEST_URL", VANTOR_BOOTSTRAP_MANIFEST_URL),
        VANTOR_REINSTALL_LINK,
        "net.tarvelund.launcher.Main",
        "tarvelund",
        "tarvelund_quellmar",
    };
    return info;
}

std::string caBundleOverride() {
    return environmentOr("VANTOR_CA_BUNDLE", {});
}

int requestedLauncherType() {
    const std::string type = environmentOr("VANTOR_LAUNCHER_TYPE", "1");
    if (type == "0") {
        return 0;
    }
    if (type == "2") {
        return 2;
    }
    return 1;
}

}  // namespace bootstrap
