#include <windows.h>

#include "common/src/vashel/TaskGroup.h"

namespace threadpool {

void nameCurrentThread(const std::string&) {
    // Thread descriptions need Windows 10; the names are only a debugging aid.
}

}  // namespace threadpool
