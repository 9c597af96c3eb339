/*
 * Returns an atomic counter's value from before the increment, so concurrent callers get different
 * numbers.
 */
#include "launcher/core/game/controller/GameInstanceIds.h"

#include <atomic>

std::uint32_t takeNextGameInstanceId() {
    static std::atomic<std::uint32_t> next{1};
    return next.fetch_add(1);
}
