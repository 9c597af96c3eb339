#pragma once
// Fresh random names from a model text in which every "%" becomes a random
// lower-case hexadecimal digit ("%%%%-%%%%" gives e.g. "3fa0-9c1e").

#include <string_view>
#include <system_error>

#include "common/src/utils/filesystem/base_filesystem.h"

namespace vantor::filesystem {

// The temporary directory joined with the model, its digits from a fast,
// process-wide generator (any thread may call it). Nothing is created: for a
// name that must not be guessed or taken over, use create_unique_directory.
path unique_path(base_filesystem& fs, std::string_view model);

// Creates a new directory parent/<model with digits from the system's secure
// random source>. The directory is created exclusively (owner-only where
// the platform has owner permissions): when the name exists, a new one is
// tried. Meant for folders the system later loads code from. Returns the
// empty path with the error on failure.
path create_unique_directory(base_filesystem& fs, const path& parent, std::string_view model,
                             std::error_code& ec);

}  // namespace vantor::filesystem
