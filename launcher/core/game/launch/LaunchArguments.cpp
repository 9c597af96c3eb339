/*
 * Turns merged version data into the libraries and argument lists for one system and one user
 * configuration. Libraries are filtered by their rules and then given a natives classifier.
 * Arguments come either from the version's own lists, filtered by rules, or from a built-in legacy
 * set, and the Java arguments are added last in both cases.
 */
#include "launcher/core/game/launch/LaunchArguments.h"

#include "common/src/utils/logging/Log.h"
#include "launcher/core/game/launch/CommandLineText.h"
#include "launcher/core/game/launch/Rules.h"

#include <algorithm>
#include <regex>

namespace launch {

using model::tarvelund_java::ArgumentEntry;
using model::tarvelund_java::Library;

namespace {

ArgumentEntry plainEntry(std::vector<std::string> values) {
    ArgumentEntry entry;
    entry.value = std::move(values);
    return entry;
}

// Dereferences tarvelundArguments unchecked, so the caller must make sure it is set. The "${name}"
// texts are stored as they are, to be filled in later.
void appendLegacyArguments(model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
                           const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                           const SystemIdentity& system) {
    auto& game = launchConfiguration.arguments.game;
    auto& jvm = launchConfiguration.arguments.jvm;
    for (auto& piece : splitCommandLine(*launchConfiguration.tarvelundArguments)) {
        game.push_back(plainEntry({std::move(piece)}));
    }
    if (configuration.resolution) {
        // One entry can hold several values, which keeps each option next to its operand in a
        // single entry.
        game.push_back(plainEntry({"--width", std::to_string(configuration.resolution->width),
                                   "--height", std::to_string(configuration.resolution->height)}));
    }
    // The match must start at position 0: "10.0" passes, while "6.1" and "110.0" do not.
    if (system.isWindows() && system.osVersion.rfind("10.", 0) == 0) {
        jvm.push_back(plainEntry({"-Dos.name=Windows 10"}));
        jvm.push_back(plainEntry({"-Dos.version=10.0"}));
    }
    for (const char* value :
         {"-XX:HeapDumpPath=VantorGraphicsDriverHint_javaw.exe_tarvelund.exe.heapdump",
          "-Djava.library.path=${natives_directory}", "-Dtarvelund.launcher.brand=${launcher_name}",
          "-Dtarvelund.launcher.version=${launcher_version}",
          "-Dtarvelund.client.jar=${primary_jar}"}) {
        jvm.push_back(plainEntry({value}));
    }
    jvm.push_back(plainEntry({"-cp", "${classpath}"}));
}

}  // namespace

void filterLibraries(const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                     std::vector<Library>& libraries, const SystemIdentity& system) {
    if (libraries.empty()) {
        LOG_ERROR(game) << "No libraries?!";
        return;
    }
    // A configuration with its own Java runtime may run a 32-bit one.
    const bool sixtyFour = !configuration.javaDir && system.arch.find("64") != std::string::npos;
    const std::string archDigits = sixtyFour ? "64" : "32";
    static const std::regex archPlaceholder(R"(\$\{arch\})");

    // Dropping the disallowed libraries first means the loop below sets classifiers only on those
    // that stay.
    std::erase_if(libraries,
                  [&](const Library& library) { return !rulesAllow(library.rules, system); });
    for (auto& library : libraries) {
        const auto natives = library.natives.find(system.osName);
        // With arch "x86_64" and no javaDir, "natives-${arch}" becomes "natives-64"; with a
        // javaDir set it becomes "natives-32". A library with no natives entry for this system
        // gets an empty classifier.
        library.nativesClassifier =
            natives == library.natives.end()
                ? std::string()
                : std::regex_replace(natives->second, archPlaceholder, archDigits);
    }
}

void filterArguments(std::vector<ArgumentEntry>& entries,
                     const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                     const SystemIdentity& system) {
    // The check is built once from the configuration and reused for each entry, so that rules can
    // also depend on features.
    const FeatureCheck check = featureMatches(configuration);
    std::erase_if(entries, [&](const ArgumentEntry& entry) {
        return !rulesAllow(entry.rules, system, check);
    });
}

void buildArguments(model::tarvelund_java::JavaLaunchConfiguration& launchConfiguration,
                    const model::tarvelund_java::TarvelundJavaConfiguration& configuration,
                    const SystemIdentity& system, const std::string& defaultJvmArguments) {
    auto& arguments = launchConfiguration.arguments;
    // One non-empty list is enough to skip the legacy set, even if the other is empty. If both are
    // empty and there are no legacy arguments either, only the Java arguments below are added.
    if (arguments.game.empty() && arguments.jvm.empty()) {
        if (launchConfiguration.tarvelundArguments) {
            appendLegacyArguments(launchConfiguration, configuration, system);
        }
    } else {
        filterArguments(arguments.game, configuration, system);
        filterArguments(arguments.jvm, configuration, system);
    }
    // A set javaArgs replaces the defaults entirely; the two are not combined. These pieces are
    // added after filtering, so no rules are checked for them.
    const std::string& javaArguments =
        configuration.javaArgs ? *configuration.javaArgs : defaultJvmArguments;
    for (auto& piece : unescapeJvmArguments(splitCommandLine(javaArguments))) {
        arguments.jvm.push_back(plainEntry({std::move(piece)}));
    }
}

}  // namespace launch
