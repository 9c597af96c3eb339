#pragma once
// Files that hold sign-in secrets are readable by their owner alone.

#include <cstdio>

namespace io {

// Restricts an open file to its owner; true where the platform has no such
// permissions (the user's own profile folder already is private there).
bool restrictToOwner(std::FILE* handle);

}  // namespace io
