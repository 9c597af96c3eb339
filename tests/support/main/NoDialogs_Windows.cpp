#include "tests/support/main/NoDialogs.h"

namespace test_main {

// Nothing to turn off: the Windows message box has no such switch.
void keepDialogsOff() {}

}  // namespace test_main
