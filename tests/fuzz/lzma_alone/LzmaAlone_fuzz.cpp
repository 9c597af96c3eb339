// LZMA-alone bytes fed to the streaming decoder in chunks whose sizes the
// first input byte sets (1 to 256 bytes, or the whole rest at once for 0).
// A stream that finishes with a known size must have produced exactly that
// many bytes. Output beyond a few megabytes is refused by the sink, as a
// full disk would refuse it, so bombs stay quick.

#include <cstddef>
#include <cstdint>

#include <string_view>

#include "common/src/vashel/LzmaNode.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

constexpr std::uint64_t kOutputLimit = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::selectFirstByte(data, size);
    if (!input) {
        return 0;
    }
    const std::size_t chunk = input->selector == 0 ? size : input->selector;
    const std::string_view stream = input->rest;
    std::uint64_t produced = 0;
    LzmaNode node([&](std::string_view block) {
        produced += block.size();
        return produced <= kOutputLimit;
    });
    bool failed = false;
    for (std::size_t at = 0; at < stream.size() && !failed; at += chunk) {
        failed = !node.write(stream.substr(at, chunk));
    }
    fuzzing::require(
        failed || !node.finish() || !node.sizeKnown() || produced == node.declaredSize(),
        "the stream finished at another size than its header announced");
    return 0;
}
