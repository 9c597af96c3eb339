#pragma once
// The two models that describe the running core, filled once per run of the
// main process: the core's version and the system information.

#include "common/src/utils/filesystem/path.h"

namespace launcher_entry {

void setupSystemInfo(const vantor::filesystem::path& workDirectory,
                     const vantor::filesystem::path& applicationDirectory);

}  // namespace launcher_entry
