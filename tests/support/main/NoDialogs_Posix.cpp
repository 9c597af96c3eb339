/*
 * Puts the switch into the process environment, replacing an earlier value.
 */
#include "tests/support/main/NoDialogs.h"

#include <cstdlib>

#include "common/src/utils/platform/SystemQueries.h"

namespace test_main {

void keepDialogsOff() {
    ::setenv(platform::kNoDialogsVariable, "1", 1);
}

}  // namespace test_main
