#pragma once
// Performs the file operations of an update solution on a component folder,
// the way the installer will: in list order, each checked. Test use only;
// one thread.

#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/UpdateSolution.h"

namespace vashel_test {

// False with the reason when an operation fails; the later ones do not run.
bool applyOperations(vantor::filesystem::base_filesystem& fs,
                     const vantor::filesystem::path& componentFolder,
                     const vashel::update_solution& solution, std::string& error);

}  // namespace vashel_test
