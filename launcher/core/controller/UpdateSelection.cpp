/*
 * Turns a launcher's stored settings into the strategy, bucket and channel that the update check
 * passes on to release selection. The Java game's record gives its bucket by folding a text token,
 * the second game's by cutting down a numeric device id. A record without that identity is moved
 * to stable versions, whatever strategy it holds.
 */
#include "launcher/core/controller/UpdateSelection.h"

#include "common/src/utils/logging/Log.h"

#include <cstdio>

namespace controller {

namespace {

// A pair read as the C library's "%2hx" reads it (an optional sign, then
// hexadecimal digits, at most two characters in all); a pair that holds no
// number adds nothing.
std::uint16_t pairValue(const std::string& token, std::size_t offset) {
    // The pair is cut out first so that the scan cannot run on into later characters. "4-" gives
    // 4, and "-1" wraps to 65535, so a bucket is not limited to 0 to 255.
    const std::string pair = token.substr(offset, 2);
    unsigned short value = 0;
    if (std::sscanf(pair.c_str(), "%2hx", &value) != 1) {
        return 0;
    }
    return value;
}

// An empty channel means "release", the name checkForUpdates compares with to use the configured
// address unchanged.
std::string channelOr(const std::string& channel) {
    return channel.empty() ? std::string("release") : channel;
}

}  // namespace

UpdateSelection getExperimentClientToken(
    const model::tarvelund_java::LauncherProfilesFile& record) {
    UpdateSelection selection;
    selection.strategy =
        record.updateStrategy.value_or(vashel::SelectionStrategy::CONTROLLED_EXPERIMENT);
    const std::string& token = record.clientToken;
    if (token.empty()) {
        LOG_INFO(startup) << "Failed to get clientToken from configuration, launcher updater will "
                             "fall back to using stable versions instead of controlled experiment "
                             "versions.";
        selection.strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
    } else {
        // XOR over whole pairs; an odd last character is left out. "a1b2c" gives 0xa1 ^ 0xb2 =
        // 0x13, so bucket 19. The same token always gives the same bucket.
        for (std::size_t i = 0; i < token.size() / 2; ++i) {
            selection.bucket ^= pairValue(token, 2 * i);
        }
    }
    selection.channel = channelOr(record.settings.channel);
    return selection;
}

UpdateSelection getExperimentDeviceId(const model::tarvelund_quellmar::LauncherSettings& record) {
    UpdateSelection selection;
    selection.strategy =
        record.updateStrategy.value_or(vashel::SelectionStrategy::CONTROLLED_EXPERIMENT);
    if (record.deviceId) {
        // The cast keeps the low 32 bits: 4294967301 (2^32 + 5) gives bucket 5.
        selection.bucket = static_cast<std::uint32_t>(*record.deviceId);
    } else {
        LOG_INFO(startup) << "Failed to get deviceId from settings, launcher updater will fall "
                             "back to using stable versions instead of controlled experiment "
                             "versions.";
        selection.strategy = vashel::SelectionStrategy::STABLE_VERSIONS;
    }
    selection.channel = channelOr(record.channel);
    return selection;
}

}  // namespace controller
