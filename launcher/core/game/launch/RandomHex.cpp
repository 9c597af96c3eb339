/*
 * Builds random hexadecimal text from a generator that each thread seeds once for itself, so calls
 * need no lock.
 */
#include "launcher/core/game/launch/RandomHex.h"

#include <random>

namespace launch {

std::string randomHexString(std::size_t byteCount) {
    static constexpr char digits[] = "0123456789abcdef";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    text.reserve(byteCount * 2);
    for (std::size_t i = 0; i < byteCount; ++i) {
        const int value = byte(generator);
        // High half first: 175 gives 10 and 15, written "af".
        text += digits[value >> 4];
        text += digits[value & 0xF];
    }
    return text;
}

}  // namespace launch
