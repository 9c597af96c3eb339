/*
 * Gives the child program's path just as the build defines it.
 */
#include "tests/common/utils/launchplatform/ChildPath.h"

vantor::filesystem::path processChildPath() {
    return vantor::filesystem::path::from_native(PROCESS_CHILD);
}
