/*
 * Folds one game version into the launch data gathered so far. Versions must be applied from the
 * oldest ancestor to the newest, because later values win.
 */
#include "launcher/core/game/launch/JavaLaunchConfiguration.h"

namespace model::tarvelund_java {
namespace {

template <typename T>
void replaceWhenPresent(std::optional<T>& target, const std::optional<T>& source) {
    if (source) {
        target = source;
    }
}

void replaceWhenNotEmpty(std::string& target, const std::string& source) {
    if (!source.empty()) {
        target = source;
    }
}

}  // namespace

std::optional<std::string> JavaLaunchConfiguration::applyVersion(const GameVersion& version) {
    arguments.game.insert(arguments.game.end(), version.arguments.game.begin(),
                          version.arguments.game.end());
    arguments.jvm.insert(arguments.jvm.end(), version.arguments.jvm.begin(),
                         version.arguments.jvm.end());
    // With [a, b] inherited and [c] here, the list becomes [c, a, b], so the newer version's
    // libraries come first.
    libraries.insert(libraries.begin(), version.libraries.begin(), version.libraries.end());
    replaceWhenPresent(assetIndex, version.assetIndex);
    replaceWhenPresent(assets, version.assets);
    // The map is replaced whole, not merged key by key, so inherited downloads missing from this
    // version are lost.
    replaceWhenPresent(downloads, version.downloads);
    replaceWhenPresent(logging, version.logging);
    replaceWhenPresent(jar, version.jar);
    replaceWhenPresent(tarvelundArguments, version.tarvelundArguments);
    replaceWhenNotEmpty(mainClass, version.mainClass);
    replaceWhenNotEmpty(id, version.id);
    replaceWhenNotEmpty(type, version.type);
    if (!version.rules.empty()) {
        rules = version.rules;
    }
    return std::nullopt;
}

}  // namespace model::tarvelund_java
