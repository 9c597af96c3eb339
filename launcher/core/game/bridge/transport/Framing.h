#pragma once
// Frames of the game bridge: a 4-byte little-endian length that counts itself,
// then one payload. A frame leaves the pipe only whole, in one call, so a
// polling reader never blocks on a frame that has partly arrived.
//
// Threads: the functions keep no state; any thread may call them, with one
// reader and one writer per channel at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "launcher/core/game/bridge/transport/PipeChannel.h"

namespace VantorServicesTransport {

enum class ReadStatus : std::uint16_t {
    Ok = 0,
    Incomplete = 1,
    BrokenPipe = 2,
    InsufficientBuffer = 3,
    AbovePageFaultQuota = 4,
    Unknown = 5,
    // A length field below 4 or above kMaxFrameLength: the stream can no
    // longer be cut into frames.
    Refused = 6,
};

enum class WriteStatus : std::uint16_t {
    Ok = 0,
    BrokenPipe = 1,
    AbovePageFaultQuota = 2,
    Unknown = 3,
};

// The size of the bridge pipes' buffers: a longer frame can never be wholly
// waiting in the pipe, so a length field above it is damage, not a frame.
inline constexpr std::uint32_t kMaxFrameLength = 1024000;

// The length field for a payload, or none when the frame would not fit the
// 32-bit field.
std::optional<std::uint32_t> frameLengthFor(std::size_t payloadSize);

WriteStatus writeMessage(IPipeChannel& pipe, const std::string& payload);

// The payload of the next whole frame, empty unless `status` is Ok. A frame
// whose length field is below 4 or above kMaxFrameLength gives Refused, is
// logged and stays in the pipe: nothing after its length field is taken for
// a frame of its own, and the connection is of no further use.
std::string readMessage(IPipeChannel& pipe, ReadStatus& status);

}  // namespace VantorServicesTransport
