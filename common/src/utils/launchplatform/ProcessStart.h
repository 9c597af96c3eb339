#pragma once
// Starting another program (the Java-based launcher, the updater) without
// keeping a handle on it. Main thread only: the optional check blocks the
// caller for up to one second.

#include <string>
#include <vector>

#include "common/src/utils/filesystem/path.h"

namespace bootstrap {

// Starts `program` with `arguments` (argument vector on Linux; a command line
// quoted for the Windows splitter on Windows) in `workingFolder`, detached,
// without a console window, inheriting no descriptor but the standard ones.
// With `checkOneSecond`, a program that ends within one second counts as
// started only when it exited with 0. Logs what it did in "startup".
bool startProcess(const vantor::filesystem::path& program,
                  const std::vector<std::string>& arguments,
                  const vantor::filesystem::path& workingFolder, bool checkOneSecond);

}  // namespace bootstrap
