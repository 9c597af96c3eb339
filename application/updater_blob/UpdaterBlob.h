#pragma once
// The updater program's bytes, part of the bootstrap's own file. Immutable;
// any thread.

#include <string_view>

namespace bootstrap {

std::string_view updaterProgram();

}  // namespace bootstrap
