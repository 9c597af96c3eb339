/*
 * Checks that two guards of one name exclude each other even within one process, and that a
 * release hands the lock on.
 */
#include "common/src/utils/launchplatform/NamedMutexGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace bootstrap {
namespace {

// The test's name is part of the lock name, so different tests do not share a lock.
std::string uniqueName() {
    return "VantorTestLock-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(NamedMutexGuard, OneHolderAtATimeAndReleaseLetsTheNextIn) {
    const std::string name = uniqueName();
    NamedMutexGuard first(name);
    ASSERT_TRUE(first.owned());
    NamedMutexGuard second(name);
    EXPECT_FALSE(second.owned());
    EXPECT_FALSE(second.tryAcquire());
    first.release();
    EXPECT_FALSE(first.owned());
    EXPECT_TRUE(second.tryAcquire());
    // Asking again while already holding the lock succeeds.
    EXPECT_TRUE(second.tryAcquire());
}

}  // namespace
}  // namespace bootstrap
