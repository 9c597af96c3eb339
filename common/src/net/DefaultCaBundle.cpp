/*
 * Keeps one CA bundle path for the whole process, set and read under a mutex.
 */
#include "common/src/net/NetQueue.h"

#include <mutex>

namespace vantor::net {

namespace {

struct DefaultCaBundle {
    std::mutex mutex;
    std::string path;
};

DefaultCaBundle& defaultBundle() {
    static DefaultCaBundle bundle;
    return bundle;
}

}  // namespace

void setDefaultCaBundlePath(std::string path) {
    DefaultCaBundle& bundle = defaultBundle();
    std::lock_guard<std::mutex> lock(bundle.mutex);
    bundle.path = std::move(path);
}

std::string defaultCaBundlePath() {
    DefaultCaBundle& bundle = defaultBundle();
    std::lock_guard<std::mutex> lock(bundle.mutex);
    // The copy is made before the lock is released, so a later set can't change the caller's
    // string.
    return bundle.path;
}

}  // namespace vantor::net
