#include <pthread.h>

#include "common/src/vashel/TaskGroup.h"

namespace threadpool {

void nameCurrentThread(const std::string& name) {
    // The kernel keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace threadpool
