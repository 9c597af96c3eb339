#pragma once
// The running program's own file name. Any thread; no state.

#include <string>

namespace bootstrap {

// The module file name after its last "/" or "\" (the name the user may have
// given the file, which the self-update keeps).
std::string executableFileName();

}  // namespace bootstrap
