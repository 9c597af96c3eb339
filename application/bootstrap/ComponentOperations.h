#pragma once
// Applying a planned file operation to a component folder. Every path is
// checked again here, whoever planned it: targets must stay inside the
// folder and sources must be files of the staging folder. Content reaches
// its place only complete and verified (written beside the target, checked,
// given its execute bit, renamed over it). Called on one thread per folder.

#include <functional>
#include <string>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/UpdateSolution.h"

namespace bootstrap {

// The log form of the operation: "CopyFile(source, target[, executable])" and
// so on; empty for a kind this code does not know.
std::string describeOperation(const product::FileOperation& operation,
                              const vantor::filesystem::path& targetFolder);

// Applies one operation; false on failure, with ec and the reason for the log
// (the system's own, such as "No space left on device", where there is one).
// A file that could not be placed while its disk has less free space than
// the file needs fails with no_space_on_device.
bool applyOperation(vantor::filesystem::base_filesystem& fs,
                    const product::FileOperation& operation,
                    const vantor::filesystem::path& targetFolder,
                    const vantor::filesystem::path& stagingFolder, std::error_code& ec,
                    std::string& reason);

// Whether a staged source is a download of the staging folder: its parent is
// the staging folder and its name a 40-digit hexadecimal digest.
bool isStagedFile(const vantor::filesystem::path& source,
                  const vantor::filesystem::path& stagingFolder);

}  // namespace bootstrap
