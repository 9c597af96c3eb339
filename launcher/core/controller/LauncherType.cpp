/*
 * Keeps a launcher type and an optional address in two variables private to this unit, reached
 * through its setters and getters. A type outside the three constants, such as 5, is kept and
 * fails both serves tests.
 */
#include "launcher/core/controller/LauncherType.h"

#include <utility>

namespace controller {

namespace {
std::int32_t launcherType = launcherTypeJava;
std::optional<std::string> updateManifestUrlOverride;
}  // namespace

void storeLauncherType(std::int32_t type) {
    launcherType = type;
}

std::int32_t getLauncherType() {
    return launcherType;
}

bool servesJavaGame(std::int32_t type) {
    return type == launcherTypeJava || type == launcherTypeUnified;
}

bool servesQuellmar(std::int32_t type) {
    return type == launcherTypeQuellmar || type == launcherTypeUnified;
}

void setUpdateManifestUrlOverride(std::optional<std::string> url) {
    // An absent optional clears the override just as an empty text does.
    if (url && !url->empty()) {
        updateManifestUrlOverride = std::move(url);
    } else {
        updateManifestUrlOverride.reset();
    }
}

std::optional<std::string> getUpdateManifestUrlOverride() {
    return updateManifestUrlOverride;
}

}  // namespace controller
