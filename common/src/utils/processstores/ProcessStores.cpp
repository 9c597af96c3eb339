#include "common/src/utils/processstores/ProcessStores.h"

#include <mutex>
#include <utility>
#include <vector>

namespace process_stores {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::function<void()>> resets;
};

// Never destroyed: stores may register while static objects are torn down.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

}  // namespace

void registerReset(std::function<void()> reset) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.resets.push_back(std::move(reset));
}

void resetProcessStores() {
    Registry& r = registry();
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard lock(r.mutex);
        resets = r.resets;
    }
    // Outside the lock: a reset may make (and so register) another store.
    for (const auto& reset : resets) {
        reset();
    }
}

}  // namespace process_stores
