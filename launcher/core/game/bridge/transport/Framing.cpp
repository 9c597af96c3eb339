/*
 * Puts payloads into length-prefixed frames and takes them out again over an IPipeChannel. Writing
 * builds the whole frame in memory and hands it over in one call. Reading first peeks at the
 * length and consumes bytes only when the entire frame is waiting, so a caller can poll
 * readMessage until the status is no longer Incomplete. Channel errors are translated into
 * separate read and write statuses.
 */
#include "launcher/core/game/bridge/transport/Framing.h"

#include <limits>

#include "common/src/utils/logging/Log.h"

namespace VantorServicesTransport {

namespace {

constexpr std::uint32_t kLengthFieldSize = 4;

ReadStatus readStatusFor(PipeError error) {
    switch (error) {
        case PipeError::None:
            return ReadStatus::Ok;
        case PipeError::BrokenPipe:
            return ReadStatus::BrokenPipe;
        case PipeError::InsufficientBuffer:
            return ReadStatus::InsufficientBuffer;
        case PipeError::QuotaExceeded:
            return ReadStatus::AbovePageFaultQuota;
        // A closing pipe has no read status of its own and ends as Unknown, whereas writeStatusFor
        // reports it as BrokenPipe.
        case PipeError::Closing:
        case PipeError::Other:
            break;
    }
    return ReadStatus::Unknown;
}

WriteStatus writeStatusFor(PipeError error) {
    switch (error) {
        case PipeError::None:
            return WriteStatus::Ok;
        case PipeError::BrokenPipe:
        case PipeError::Closing:
            return WriteStatus::BrokenPipe;
        case PipeError::QuotaExceeded:
            return WriteStatus::AbovePageFaultQuota;
        case PipeError::InsufficientBuffer:
        case PipeError::Other:
            break;
    }
    return WriteStatus::Unknown;
}

}  // namespace

std::optional<std::uint32_t> frameLengthFor(std::size_t payloadSize) {
    // Subtracting on the limit's side keeps the test itself from overflowing. The largest payload
    // accepted is 4294967291 bytes, which gives a length field of 4294967295.
    if (payloadSize > std::numeric_limits<std::uint32_t>::max() - kLengthFieldSize) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(payloadSize + kLengthFieldSize);
}

WriteStatus writeMessage(IPipeChannel& pipe, const std::string& payload) {
    const auto length = frameLengthFor(payload.size());
    if (!length) {
        // A wrapped length field would make the reader cut the stream apart.
        LOG_WARNING(messaging) << "Bridge payload of " << payload.size()
                               << " bytes is too long for a frame; not written.";
        return WriteStatus::Unknown;
    }
    std::string frame;
    frame.reserve(*length);
    // Lowest byte first, whatever the machine's own byte order: a 300-byte payload has length 304,
    // or 0x130, and starts with 30 01 00 00.
    for (std::uint32_t i = 0; i < kLengthFieldSize; ++i) {
        frame.push_back(static_cast<char>((*length >> (8 * i)) & 0xFFu));
    }
    frame.append(payload);

    std::uint32_t written = 0;
    const PipeError error = pipe.write(frame.data(), *length, written);
    if (error != PipeError::None) {
        return writeStatusFor(error);
    }
    // A short count without an error still means the frame is not whole in the pipe, so it isn't
    // reported as Ok.
    return written < *length ? WriteStatus::Unknown : WriteStatus::Ok;
}

std::string readMessage(IPipeChannel& pipe, ReadStatus& status) {
    unsigned char lengthBytes[kLengthFieldSize] = {};
    std::uint32_t peeked = 0;
    std::uint32_t available = 0;
    // Peeking leaves the length field in the pipe, so after Incomplete the next call starts again
    // at the same frame boundary.
    const PipeError peekError =
        pipe.peek(reinterpret_cast<char*>(lengthBytes), kLengthFieldSize, peeked, available);
    if (peekError != PipeError::None) {
        status = readStatusFor(peekError);
        return {};
    }
    if (available < kLengthFieldSize) {
        status = ReadStatus::Incomplete;
        return {};
    }
    if (peeked != kLengthFieldSize) {
        status = ReadStatus::Unknown;
        return {};
    }
    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < kLengthFieldSize; ++i) {
        length |= static_cast<std::uint32_t>(lengthBytes[i]) << (8 * i);
    }
    // Checked before the length is used to size the buffer below. A length of exactly 4 is valid
    // and yields an empty payload with status Ok.
    if (length < kLengthFieldSize || length > kMaxFrameLength) {
        LOG_WARNING(messaging) << "Bridge frame rejected: its length field says " << length
                               << " bytes, a frame has 4 to " << kMaxFrameLength << ".";
        status = ReadStatus::Refused;
        return {};
    }
    // With a length of 304 and 200 bytes waiting nothing is consumed; the read below starts only
    // once all 304 are there.
    if (available < length) {
        status = ReadStatus::Incomplete;
        return {};
    }

    std::string frame(length, '\0');
    std::uint32_t bytesRead = 0;
    const PipeError readError = pipe.read(frame.data(), length, bytesRead);
    // The byte count is judged before the error, so a read that fails partway gives Unknown
    // whatever the channel reported.
    if (bytesRead < length) {
        status = ReadStatus::Unknown;
        return {};
    }
    if (readError != PipeError::None) {
        status = readStatusFor(readError);
        return {};
    }
    status = ReadStatus::Ok;
    return frame.substr(kLengthFieldSize);
}

}  // namespace VantorServicesTransport
