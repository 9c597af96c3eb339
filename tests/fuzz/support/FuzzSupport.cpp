/*
 * Backs the fuzz targets' shared helpers: it silences the log, splits the selector byte off an
 * input and turns a failed check into an abort.
 */
#include "tests/fuzz/support/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "common/src/utils/logging/LogDestinations.h"

namespace fuzzing {

void quietLog() {
    if (auto log = logging::currentLogSystem()) {
        log->setSink([](std::string_view) {});
    }
}

void fail(const char* what, std::string_view text) {
    // The view need not end in a null byte, so its length is passed as the precision.
    std::fprintf(stderr, "%s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

std::optional<SelectedInput> selectFirstByte(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return std::nullopt;
    }
    return SelectedInput{data[0],
                         std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

}  // namespace fuzzing
