#pragma once
// The updater program with its real surroundings: the bootstrap's lock, the
// log file "updateLog.txt" in the user's data folder, the platform's swap,
// the message box, the browser and the relaunch. Main thread only.

#include <chrono>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace patchwell {

// `arguments` without the program name; `retryPause` between lock tries.
int updaterMain(const std::vector<std::string>& arguments, vantor::filesystem::base_filesystem& fs,
                const std::string& reinstallAddress, std::chrono::milliseconds retryPause);

}  // namespace patchwell
