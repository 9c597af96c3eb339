#pragma once
// Marking a file as a program (Linux: the execute bits beside each read bit;
// Windows has no such bit and changes nothing). Any thread.

#include <system_error>

#include "common/src/utils/filesystem/path.h"

namespace bootstrap {

bool setExecutable(const vantor::filesystem::path& file, bool executable, std::error_code& ec);

}  // namespace bootstrap
