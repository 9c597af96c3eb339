/*
 * Joins prefix, text and number: "in_", "abc" and 42 give "in_abc_42".
 */
#include "launcher/core/game/bridge/PipeServer.h"

namespace GameBridge {

std::string pipeName(const char* prefix, const std::string& text, std::int64_t number) {
    return std::string(prefix) + text + "_" + std::to_string(number);
}

}  // namespace GameBridge
