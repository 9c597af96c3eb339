#pragma once
// Carries out the file operations of an update solution on a component
// folder, in list order. Content is placed only as a complete, verified file
// renamed over its place, and every path is checked again before it is acted
// on, so an operation list from anywhere cannot reach outside the folder. One
// thread per folder.

#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"
#include "common/src/vashel/UpdateSolution.h"

namespace vashel {

// Whether the operation acts only inside the component folder (and, when it
// reads a staged file, reads one named by a content digest).
bool is_contained_operation(const ::product::FileOperation& op);

// One operation; false with the reason when it fails or is refused.
bool apply_operation(vantor::filesystem::base_filesystem& fs,
                     const vantor::filesystem::path& componentFolder,
                     const ::product::FileOperation& op, std::string& error);

// Every operation in order; the first failure stops the list.
bool apply_solution(vantor::filesystem::base_filesystem& fs,
                    const vantor::filesystem::path& componentFolder,
                    const update_solution& solution, std::string& error);

}  // namespace vashel
