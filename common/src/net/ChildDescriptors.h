#pragma once
// Keeps the descriptors a library opens out of the programs this process
// starts. The HTTP library opens its multi handle's wakeup pipe without
// close-on-exec; every program started later would hold both ends.
//
// Threads: any thread. Descriptors other threads open meanwhile are made
// close-on-exec as well, which this process's own descriptors already are.

#include <functional>

namespace vantor::net {

// Runs `open`, then marks every descriptor that appeared during it close-on-exec.
void openClosedOnExec(const std::function<void()>& open);

}  // namespace vantor::net
