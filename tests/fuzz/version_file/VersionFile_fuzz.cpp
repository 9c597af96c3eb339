// A version file's text read into its record with the pre-read hooks, and,
// when it reads, the steps a launch takes on it: the names that become paths
// checked, the rules evaluated for two systems, the libraries, the client jar
// and the asset index made.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/src/reflection/JsonText.h"
#include "launcher/core/game/launch/LaunchArguments.h"
#include "launcher/core/game/launch/Rules.h"
#include "launcher/core/game/launch/SafeNames.h"
#include "launcher/core/game/launch/VersionFileReaders.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "launcher/core/model/VersionFile.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using model::tarvelund_java::GameVersion;

// Two systems that differ in name, version and architecture, so that rules naming one of them can
// take both outcomes on the same input.
const launch::SystemIdentity kSystems[] = {
    {"windows", "10.0", "x86"},
    {"linux", "6.1", "x86_64"},
};

// Unknown keys alone do not count, so a file with extra fields still goes on to the launch steps;
// an error of another kind stops it.
bool hasReadingErrors(const reflection::ErrorContext& context) {
    for (const auto& error : context.errors()) {
        if (error.kind != reflection::ErrorKind::UnknownKey) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    model::registerModelTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GameVersion version;
    reflection::ErrorContext context(std::string("fuzz"));
    reflection::readJsonText(version, text, context);
    // The id is checked before it reaches makeGameJar below, and an input with an unusable id ends
    // here as an ordinary rejection, not as a failure.
    if (hasReadingErrors(context) || !launch::isSafePathComponent(version.id)) {
        return 0;
    }
    const model::tarvelund_java::TarvelundJavaConfiguration configuration;
    for (const auto& system : kSystems) {
        // Filtering works on the list in place, so each system gets its own copy; otherwise the
        // second would see only what the first had left. The argument lists below are copied for
        // the same reason.
        auto libraries = version.libraries;
        launch::filterLibraries(configuration, libraries, system);
        for (const auto& library : libraries) {
            tarvelund_java::readLibraries(library);
        }
        auto game = version.arguments.game;
        launch::filterArguments(game, configuration, system);
        auto jvm = version.arguments.jvm;
        launch::filterArguments(jvm, configuration, system);
        launch::rulesAllow(version.rules, system);
    }
    // Both the downloads and their client entry are optional; a version without them simply skips
    // the jar.
    if (version.downloads) {
        const auto client = version.downloads->find("client");
        if (client != version.downloads->end()) {
            tarvelund_java::makeGameJar(version.id, client->second);
        }
    }
    // The asset index has an id of its own, which needs the same check as the version's.
    if (version.assetIndex && launch::isSafePathComponent(version.assetIndex->id)) {
        tarvelund_java::makeAssetIndex(version.assetIndex->id, version.assetIndex);
    }
    return 0;
}
