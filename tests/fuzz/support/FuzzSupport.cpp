#include "tests/fuzz/support/FuzzSupport.h"

#include <string_view>

#include "common/src/utils/logging/LogDestinations.h"

namespace fuzzing {

void quietLog() {
    if (auto log = logging::currentLogSystem()) {
        log->setSink([](std::string_view) {});
    }
}

}  // namespace fuzzing
