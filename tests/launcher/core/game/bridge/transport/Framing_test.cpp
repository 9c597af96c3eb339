/*
 * Checks the framing that carries payloads over a byte pipe: a four-byte little-endian length that
 * counts itself, then the payload. readMessage peeks at the length first and takes bytes out once
 * the whole frame is waiting, so an unfinished or refused frame stays in the pipe and the status
 * tells why nothing came back. Tests on a real platform pipe cover frames in pieces, several
 * frames in a row and closed ends. A scripted channel covers system errors and short transfers.
 */
#include "launcher/core/game/bridge/transport/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/common/utils/logging/CapturedLines.h"
#include "tests/launcher/core/game/bridge/transport/Bytes.h"
#include "tests/launcher/core/game/bridge/transport/TestPipe.h"

using namespace VantorServicesTransport;

namespace {

// A payload of five bytes gives the length 5 + 4 = 9, and an empty payload still gives a frame of
// four bytes.
TEST(Framing, WritesTheLengthThatCountsItselfThenThePayload) {
    const struct {
        const char* payload;
        const char* frame;
    } table[] = {
        {"", "04 00 00 00"},
        {"00 00 00 00 01", "09 00 00 00 00 00 00 00 01"},
    };
    for (const auto& row : table) {
        auto pipe = makeTestPipe();
        EXPECT_EQ(writeMessage(pipe->writer(), bytes(row.payload)), WriteStatus::Ok);
        EXPECT_EQ(hex(pipe->drain()), hex(bytes(row.frame)));
    }
}

TEST(Framing, LengthFieldCoversPayloadsUpToItsLimit) {
    EXPECT_EQ(frameLengthFor(0), 4u);
    // 0xFFFFFFFB + 4 is 0xFFFFFFFF, the largest value that the 32-bit field can hold; one byte
    // more gives no length at all.
    EXPECT_EQ(frameLengthFor(0xFFFFFFFBu), 0xFFFFFFFFu);
    if constexpr (sizeof(std::size_t) > 4) {
        EXPECT_FALSE(frameLengthFor(0xFFFFFFFCu).has_value());
    }
}

TEST(Framing, FrameLeavesThePipeOnlyWhenWhole) {
    auto pipe = makeTestPipe();
    ReadStatus status = ReadStatus::Ok;

    // 0x14 is 20: four bytes of length and sixteen of payload. The frame arrives in three parts,
    // and the final result holds both halves only because the earlier calls left their bytes in
    // the pipe.
    pipe->sendRaw(bytes("14 00 00"));
    EXPECT_EQ(readMessage(pipe->reader(), status), "");
    EXPECT_EQ(status, ReadStatus::Incomplete) << "3 bytes: not even the length";

    pipe->sendRaw(bytes("00") + std::string(8, 'a'));
    EXPECT_EQ(readMessage(pipe->reader(), status), "");
    EXPECT_EQ(status, ReadStatus::Incomplete) << "12 of 20 bytes";

    pipe->sendRaw(std::string(8, 'b'));
    EXPECT_EQ(readMessage(pipe->reader(), status), std::string(8, 'a') + std::string(8, 'b'));
    EXPECT_EQ(status, ReadStatus::Ok);
    EXPECT_EQ(pipe->drain(), "");
}

TEST(Framing, OneCallReturnsOneFrame) {
    auto pipe = makeTestPipe();
    ASSERT_EQ(writeMessage(pipe->writer(), "first"), WriteStatus::Ok);
    ASSERT_EQ(writeMessage(pipe->writer(), ""), WriteStatus::Ok);
    ASSERT_EQ(writeMessage(pipe->writer(), "third"), WriteStatus::Ok);

    ReadStatus status = ReadStatus::Unknown;
    EXPECT_EQ(readMessage(pipe->reader(), status), "first");
    EXPECT_EQ(status, ReadStatus::Ok);
    // The returned text is empty both here and when no frame is waiting; the status is what tells
    // the two apart.
    EXPECT_EQ(readMessage(pipe->reader(), status), "");
    EXPECT_EQ(status, ReadStatus::Ok) << "an empty payload is a whole frame";
    EXPECT_EQ(readMessage(pipe->reader(), status), "third");
    EXPECT_EQ(status, ReadStatus::Ok);
    readMessage(pipe->reader(), status);
    EXPECT_EQ(status, ReadStatus::Incomplete);
}

TEST(Framing, CarriesAFrameWrittenInPieces) {
    auto pipe = makeTestPipe();
    std::string payload(60000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7);
    }
    // 0xEA64 is 60004, the payload's 60000 bytes plus four for the length.
    const std::string frame = bytes("64 EA 00 00") + payload;
    ReadStatus status = ReadStatus::Unknown;
    // Pieces of 16384 bytes make four sends, the last of 10852. Each read comes before its send,
    // so the first sees an empty pipe and the others a partial frame.
    for (std::size_t at = 0; at < frame.size(); at += 16384) {
        EXPECT_EQ(readMessage(pipe->reader(), status), "");
        EXPECT_EQ(status, ReadStatus::Incomplete);
        pipe->sendRaw(frame.substr(at, 16384));
    }
    EXPECT_EQ(readMessage(pipe->reader(), status), payload);
    EXPECT_EQ(status, ReadStatus::Ok);
}

TEST(Framing, DamagedLengthFieldIsRejectedAndLogged) {
    // 0 and 3 are less than the four bytes the length itself takes. 01 A0 0F 00 is 1024001, one
    // above the largest accepted frame, and the last is the highest value the field can hold.
    // These are refused at once, not treated as frames still on their way.
    const char* lengths[] = {"00 00 00 00", "03 00 00 00", "01 A0 0F 00", "FF FF FF FF"};
    for (const char* length : lengths) {
        auto pipe = makeTestPipe();
        pipe->sendRaw(bytes(length) + "rest");
        CapturedLines log;
        ReadStatus status = ReadStatus::Ok;
        EXPECT_EQ(readMessage(pipe->reader(), status), "");
        EXPECT_EQ(status, ReadStatus::Refused) << length;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << length;
        EXPECT_NE(lines[0].find("Bridge frame rejected"), std::string::npos) << lines[0];
        EXPECT_EQ(hex(pipe->drain()), hex(bytes(length) + "rest"))
            << "nothing is taken from the pipe";
    }
}

TEST(Framing, GoneWriterIsABrokenPipe) {
    auto pipe = makeTestPipe();
    pipe->closeWriter();
    ReadStatus status = ReadStatus::Ok;
    EXPECT_EQ(readMessage(pipe->reader(), status), "");
    EXPECT_EQ(status, ReadStatus::BrokenPipe);
}

TEST(Framing, GoneReaderIsABrokenPipe) {
    auto pipe = makeTestPipe();
    pipe->closeReader();
    EXPECT_EQ(writeMessage(pipe->writer(), "x"), WriteStatus::BrokenPipe);
}

// The system's error codes cannot be provoked on a real pipe; a channel that
// answers with a chosen error checks how each is reported.
class ScriptedChannel final : public IPipeChannel {
public:
    PipeError peekError = PipeError::None;
    std::string waiting;
    // Four is exactly the length field; a smaller limit makes a peek return less than is
    // available.
    std::uint32_t peekLimit = 4;
    PipeError readError = PipeError::None;
    // Taken off the count as unsigned numbers, so it must not exceed the bytes a read would
    // deliver, or the result wraps around.
    std::uint32_t readShortBy = 0;
    PipeError writeError = PipeError::None;
    std::uint32_t writeShortBy = 0;

    PipeError peek(char* destination, std::uint32_t count, std::uint32_t& peeked,
                   std::uint32_t& available) override {
        // The counts and bytes are filled in even when an error is set, so a test shows that the
        // error decides the outcome and not the data beside it.
        available = static_cast<std::uint32_t>(waiting.size());
        peeked = std::min({count, available, peekLimit});
        waiting.copy(destination, peeked);
        return peekError;
    }
    PipeError read(char* destination, std::uint32_t count, std::uint32_t& bytesRead) override {
        bytesRead = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(waiting.size())) -
                    readShortBy;
        waiting.copy(destination, bytesRead);
        waiting.erase(0, bytesRead);
        return readError;
    }
    PipeError write(const char*, std::uint32_t count, std::uint32_t& written) override {
        // The data is dropped; a test sees just the error and the count reported here.
        written = count - writeShortBy;
        return writeError;
    }
};

TEST(Framing, PeekErrorsMapToReadStatuses) {
    const struct {
        PipeError error;
        ReadStatus status;
    } table[] = {
        {PipeError::BrokenPipe, ReadStatus::BrokenPipe},
        {PipeError::InsufficientBuffer, ReadStatus::InsufficientBuffer},
        {PipeError::QuotaExceeded, ReadStatus::AbovePageFaultQuota},
        {PipeError::Closing, ReadStatus::Unknown},
        {PipeError::Other, ReadStatus::Unknown},
    };
    for (const auto& row : table) {
        ScriptedChannel channel;
        // A complete frame is waiting, so without the scripted error the read would succeed.
        channel.waiting = bytes("05 00 00 00 01");
        channel.peekError = row.error;
        ReadStatus status = ReadStatus::Ok;
        EXPECT_EQ(readMessage(channel, status), "");
        EXPECT_EQ(status, row.status);
        // A failed peek must leave the frame untouched.
        EXPECT_EQ(channel.waiting.size(), 5u);

        // The peek now succeeds and the same error comes from the read, which still delivers all
        // the bytes. The status has to follow the error, not the full count.
        channel.peekError = PipeError::None;
        channel.readError = row.error;
        EXPECT_EQ(readMessage(channel, status), "") << "a failed read of the full count";
        EXPECT_EQ(status, row.status);
    }
}

TEST(Framing, LargestFrameIsAcceptedOneMoreIsNot) {
    ScriptedChannel channel;
    // 0x000FA000 is 1024000 and includes the length field, so the payload is four bytes shorter.
    // The second frame below is one byte longer and is refused although all of it is waiting.
    channel.waiting = bytes("00 A0 0F 00") + std::string(kMaxFrameLength - 4, 'p');
    ReadStatus status = ReadStatus::Unknown;
    EXPECT_EQ(readMessage(channel, status), std::string(kMaxFrameLength - 4, 'p'));
    EXPECT_EQ(status, ReadStatus::Ok);

    channel.waiting = bytes("01 A0 0F 00") + std::string(kMaxFrameLength - 3, 'p');
    EXPECT_EQ(readMessage(channel, status), "");
    EXPECT_EQ(status, ReadStatus::Refused);
}

TEST(Framing, ShortPeekOrShortReadIsUnknown) {
    ScriptedChannel channel;
    channel.waiting = bytes("05 00 00 00 01");
    // Five bytes are available but the peek hands over three. That is not Incomplete, which means
    // that too little has arrived so far.
    channel.peekLimit = 3;
    ReadStatus status = ReadStatus::Ok;
    readMessage(channel, status);
    EXPECT_EQ(status, ReadStatus::Unknown);

    channel.peekLimit = 4;
    // The read reports success with one byte missing, so the payload cannot be trusted to be
    // whole.
    channel.readShortBy = 1;
    readMessage(channel, status);
    EXPECT_EQ(status, ReadStatus::Unknown);
}

TEST(Framing, WriteErrorsMapToWriteStatuses) {
    // The mapping differs from the one for reads: Closing counts as a broken pipe here but as
    // Unknown there, and InsufficientBuffer is Unknown here but has its own status there. The last
    // row has no error but a short count, which must not pass as Ok.
    const struct {
        PipeError error;
        std::uint32_t shortBy;
        WriteStatus status;
    } table[] = {
        {PipeError::None, 0, WriteStatus::Ok},
        {PipeError::BrokenPipe, 0, WriteStatus::BrokenPipe},
        {PipeError::Closing, 0, WriteStatus::BrokenPipe},
        {PipeError::QuotaExceeded, 0, WriteStatus::AbovePageFaultQuota},
        {PipeError::InsufficientBuffer, 0, WriteStatus::Unknown},
        {PipeError::Other, 0, WriteStatus::Unknown},
        {PipeError::None, 1, WriteStatus::Unknown},
    };
    for (const auto& row : table) {
        ScriptedChannel channel;
        channel.writeError = row.error;
        channel.writeShortBy = row.shortBy;
        EXPECT_EQ(writeMessage(channel, "abc"), row.status);
    }
}

}  // namespace
