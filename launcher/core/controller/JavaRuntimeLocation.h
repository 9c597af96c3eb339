#pragma once
// The Java runtime the bootstrap supplies: kind 0 is an executable's path.

#include "common/src/utils/filesystem/path.h"

#include <cstdint>

namespace controller {

struct JavaRuntimeLocation {
    std::uint32_t kind = 0;
    vantor::filesystem::path path;
};

}  // namespace controller
