// The profiles file's text read into its record, the older layout converted.
// A text that reads without a problem must read back without one from what
// the record writes, and write the same text again: the next save must not
// turn a good file into one the launcher refuses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/src/reflection/Json.h"
#include "common/src/reflection/JsonText.h"
#include "launcher/core/model/ProfilesFileData.h"
#include "launcher/core/model/RegisterModelTypes.h"
#include "tests/fuzz/support/FuzzSupport.h"

using model::tarvelund_java::LauncherProfilesFile;
using model::tarvelund_java::ProfilesFileData;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    model::registerModelTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LauncherProfilesFile record;
    if (!ProfilesFileData::read(record, text, "fuzz") || text.empty()) {
        return 0;
    }
    const std::string written = reflection::writeJsonText(reflection::toJson(record));
    LauncherProfilesFile again;
    fuzzing::require(ProfilesFileData::read(again, written, "fuzz-written"),
                     "the written profiles file does not read back:", written);
    fuzzing::require(reflection::writeJsonText(reflection::toJson(again)) == written,
                     "the profiles file changes when saved again:", written);
    return 0;
}
