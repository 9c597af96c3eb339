/*
 * Answers false on POSIX, so no link test skips there.
 */
#include "tests/common/utils/filesystem/links_known_missing.h"

namespace vantor::filesystem::testing {

bool links_known_missing() {
    return false;
}

}  // namespace vantor::filesystem::testing
