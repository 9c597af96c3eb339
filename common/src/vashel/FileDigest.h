#pragma once
// SHA-1 of a file's content read through the filesystem interface. Any
// thread; the filesystem must allow concurrent calls.

#include <optional>
#include <string>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vashel {

// nullopt when the file cannot be opened or read to its end.
std::optional<std::string> sha1_of_file(vantor::filesystem::base_filesystem& fs,
                                        const vantor::filesystem::path& file);

}  // namespace vashel
