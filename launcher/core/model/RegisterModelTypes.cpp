#include "launcher/core/model/RegisterModelTypes.h"

#include "launcher/core/model/VersionFile.h"
#include "launcher/core/model/VersionFileHooks.h"

#include <mutex>

namespace model {

void registerModelTypes() {
    // Once per process: a later call while other threads read version files
    // must not touch the hook lists they are walking.
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace model::tarvelund_java;
        reflection::preReadHooks<GameVersion>().push_back(coerceMinimumLauncherVersion);
        reflection::preReadHooks<ArgumentEntry>().push_back(wrapArgumentValue);
    });
}

}  // namespace model
