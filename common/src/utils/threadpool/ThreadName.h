#pragma once
// Names the calling thread for debuggers and process lists, where the
// platform allows it (Linux keeps the first 15 bytes).

#include <string>

namespace threadpool {

void setCurrentThreadName(const std::string& name);

}  // namespace threadpool
