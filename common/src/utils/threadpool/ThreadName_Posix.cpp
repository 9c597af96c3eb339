/*
 * Cuts the name to 15 bytes, as Linux refuses longer ones.
 */
#include "common/src/utils/threadpool/ThreadName.h"

#include <pthread.h>

namespace threadpool {

void setCurrentThreadName(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace threadpool
