// An asset index's text read as a launch reads it. When it reads, every
// object's file and names must stay below the assets folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/game/launch/AssetIndex.h"
#include "launcher/core/game/launch/SafeNames.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    // libFuzzer calls this once before the first input, so the registration is not repeated for
    // each one.
    model::registerModelTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The fuzzer's bytes have no terminating zero and may hold zeros inside, so the length is
    // passed explicitly.
    const std::string text(reinterpret_cast<const char*>(data), size);
    tarvelund_java::AssetIndex index("fuzz", std::nullopt, std::nullopt, std::nullopt);
    std::optional<model::LaunchError> error;
    index.parse(error,
                vantor::filesystem::path::from_native("/nonexistent-fuzz-assets/indexes/fuzz.json"),
                text, vantor::filesystem::default_filesystem());
    // Refusing a text is a proper outcome; the containment checks below concern only an index that
    // was accepted.
    if (error) {
        return 0;
    }
    for (const auto& object : index.objects()) {
        fuzzing::require(launch::isSafeRelativePath(object->objectPath),
                         "an object file outside the assets folder:", object->objectPath);
        for (const auto& name : object->names) {
            fuzzing::require(
                name.is_relative() && launch::isSafeRelativePath(name.generic_string()),
                "an asset name outside the assets folder:", name.generic_string());
        }
        // front() relies on an accepted object having at least one name. The name goes in with its
        // Windows spelling and the result is dropped, so this only exercises the lookup.
        index.findObject(object->names.front().windows_string());
    }
    return 0;
}
