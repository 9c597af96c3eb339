// Game output fed to a running game's callbacks in chunks, as the output pipe
// delivers it: the first byte chooses log4j events (odd) or plain lines (even)
// and the chunk size; the rest is the output. Each event piece is also read on
// its own. A masked session line must keep none of the token.

#include <cstddef>
#include <cstdint>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/src/net/NetQueue.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "launcher/core/game/callbacks/Log4jEvent.h"
#include "launcher/core/game/callbacks/RunningGameCallbacks.h"
#include "launcher/core/game/callbacks/SessionTokenMask.h"
#include "launcher/core/game/controller/GameController.h"
#include "launcher/core/game/controller/LauncherHost.h"
#include "launcher/core/game/parts/JavaGameLaunchParts.h"
#include "tests/fuzz/support/FuzzSupport.h"

namespace {

using namespace tarvelund_java;

// Offers no Java runtime and no network queue, and its work folder is a path that is not expected
// to exist.
class IdleHost final : public LauncherHost {
public:
    vantor::filesystem::path workDirectory() const override {
        return vantor::filesystem::path::from_native("/nonexistent-fuzz-work");
    }
    std::optional<vantor::filesystem::path> javaRuntimePath() const override {
        return std::nullopt;
    }
    std::shared_ptr<vantor::net::NetQueue> netQueue() const override { return nullptr; }
    void closeMainWindow() override {}
};

GameController& controller() {
    // One controller lives across all inputs, while the callbacks that use it are made anew for
    // each. Both factories return null, so it never gets a client starter or a bridge worker from
    // them.
    static GameController instance(
        std::make_shared<IdleHost>(), vantor::filesystem::default_filesystem(),
        std::make_shared<JavaGameLaunchParts>(
            [](auto, auto, auto, auto&) -> std::shared_ptr<ClientStarter> { return nullptr; },
            []() -> std::shared_ptr<GameBridgeWorker> { return nullptr; }));
    return instance;
}

void checkMask(const std::string& line) {
    const std::string masked = maskSessionToken(line);
    fuzzing::require(masked.size() == line.size(), "masking changed the length of", line);
    // A line returned unchanged passes. In a changed one, the first character after the prefix
    // that is not '#' must be the very last: with a prefix of P characters and five more, "####x"
    // has it at P + 4, which is size() - 1. A second kept character would be found earlier, and a
    // line masked to its end gives npos; both fail.
    if (masked != line &&
        masked.find_first_not_of('#', kSessionTokenPrefix.size()) != masked.size() - 1) {
        fuzzing::fail("masking kept part of the token in", masked);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::quietLog();
    // Builds the shared controller ahead of the first input, so that input is not charged with the
    // work.
    controller();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::selectFirstByte(data, size);
    if (!input) {
        return 0;
    }
    const bool log4j = (input->selector & 1) != 0;
    // The low bit is already used for the mode, so the remaining seven give chunks of 1 to 127
    // bytes: 7 means events in chunks of 3. When they are zero, the chunk is the full input size,
    // which covers the output in one go and keeps the step below above zero.
    const std::size_t chunk = (input->selector >> 1) == 0 ? size : (input->selector >> 1);
    const std::string output(input->rest);

    // Reads the whole output as a single piece, however it is cut up later; the result is not
    // used.
    parseLog4jPiece(output);
    checkMask(output);

    auto callbacks = std::make_shared<RunningGameCallbacks>(
        1, vantor::filesystem::default_filesystem(), "fuzz", controller());
    if (log4j) {
        // Has to come before the first chunk, so that the whole output is read in one mode.
        callbacks->enableLog4jParsing();
    }
    for (std::size_t at = 0; at < output.size(); at += chunk) {
        // Cuts fall wherever the chunk size puts them, also in the middle of an event or a line,
        // and substr shortens the last piece to what is left.
        callbacks->parseLog4jEvent(output.substr(at, chunk));
    }
    // Checked once after the last chunk; the callbacks are new for each input, so the history
    // holds lines of this output only.
    fuzzing::require(callbacks->outputHistory().size() <= RunningGameCallbacks::kMaxHistoryLines,
                     "the output history outgrew its bound");
    return 0;
}
