/*
 * Checks the cache's lifetime rule with a clock moved by hand.
 */
#include "launcher/core/utils/Cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(Cache, AnEntryLivesExactlyItsLifetimeAndALaterPutReplacesIt) {
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5));
    util::Cache<std::string, int> cache(std::chrono::seconds(60), [&] { return now; });
    EXPECT_FALSE(cache.get("p").has_value());
    cache.put("p", 1);
    now += std::chrono::seconds(60);
    EXPECT_EQ(cache.get("p"), 1);
    // Put at 60 s, when the first entry still counts, this one starts a lifetime of its own:
    // present after 59 s, gone after 61 s.
    cache.put("p", 2);
    now += std::chrono::seconds(59);
    EXPECT_EQ(cache.get("p"), 2);
    now += std::chrono::seconds(2);
    EXPECT_FALSE(cache.get("p").has_value());
    // The expired entry is gone, not only hidden.
    now -= std::chrono::seconds(30);
    EXPECT_FALSE(cache.get("p").has_value());
}

}  // namespace
