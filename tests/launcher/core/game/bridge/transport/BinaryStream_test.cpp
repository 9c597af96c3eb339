/*
 * Pins down the byte format that BinaryStream writes and how reading behaves on good, short and
 * damaged data. Expected bytes are given as hex text, turned into data by bytes(), and results go
 * back through hex() so that a mismatch can be read. The first tests fix the encodings and the
 * round trip. The middle ones fix what a reader returns when data runs out or a string count is
 * absurd: zeros or an empty string, not an error. The last ones cover who owns the bytes and how
 * the two stream positions behave.
 */
#include "launcher/core/game/bridge/transport/BinaryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "tests/launcher/core/game/bridge/transport/Bytes.h"

using VantorServicesTransport::BinaryStream;
using VantorServicesTransport::ReadOnlyBinaryStream;

namespace {

// One row of the table: a write and the bytes it must produce.
struct Encoding {
    const char* what;
    std::function<void(BinaryStream&)> write;
    const char* expected;
};

TEST(BinaryStream, WritesEachPrimitiveByteForByte) {
    // Numbers go out low byte first: 0x1234 becomes 34 12, and 1.0f, whose bits are 3F800000,
    // becomes 00 00 80 3F. Strings are a count followed by the raw bytes, zero bytes included.
    const Encoding table[] = {
        {"true", [](BinaryStream& s) { s.writeBool(true); }, "01"},
        {"false", [](BinaryStream& s) { s.writeBool(false); }, "00"},
        {"byte", [](BinaryStream& s) { s.writeByte(0xAB); }, "AB"},
        {"int16", [](BinaryStream& s) { s.writeInt16(0x1234); }, "34 12"},
        {"int16 max", [](BinaryStream& s) { s.writeInt16(0xFFFF); }, "FF FF"},
        {"int32", [](BinaryStream& s) { s.writeInt32(0x12345678); }, "78 56 34 12"},
        {"int32 -2", [](BinaryStream& s) { s.writeInt32(-2); }, "FE FF FF FF"},
        {"float 1", [](BinaryStream& s) { s.writeFloat(1.0f); }, "00 00 80 3F"},
        {"float -2.5", [](BinaryStream& s) { s.writeFloat(-2.5f); }, "00 00 20 C0"},
        {"empty string", [](BinaryStream& s) { s.writeString(""); }, "00"},
        {"string", [](BinaryStream& s) { s.writeString("ab"); }, "02 61 62"},
        {"string keeps bytes", [](BinaryStream& s) { s.writeString(std::string("\0\xFF", 2)); },
         "02 00 FF"},
    };
    for (const auto& row : table) {
        BinaryStream stream;
        row.write(stream);
        EXPECT_EQ(hex(stream.getAndReleaseData()), hex(bytes(row.expected))) << row.what;
    }
}

TEST(BinaryStream, StringCountIsUnsignedLeb128) {
    // Each count byte carries seven bits, lowest first, and its top bit says that more follow. For
    // 300 the low seven bits are 2C, sent as AC, and 300 >> 7 = 2 follows as 02. The other rows
    // sit on both sides of the steps to two bytes (127, 128) and three (16383, 16384).
    const struct {
        std::size_t length;
        const char* prefix;
    } table[] = {
        {0, "00"},      {1, "01"},        {127, "7F"},         {128, "80 01"},
        {300, "AC 02"}, {16383, "FF 7F"}, {16384, "80 80 01"},
    };
    for (const auto& row : table) {
        BinaryStream stream;
        stream.writeString(std::string(row.length, 'x'));
        const std::string data = stream.getAndReleaseData();
        const std::string prefix = bytes(row.prefix);
        ASSERT_EQ(data.size(), prefix.size() + row.length) << row.length;
        EXPECT_EQ(hex(data.substr(0, prefix.size())), hex(prefix)) << row.length;

        BinaryStream back(data);
        EXPECT_EQ(back.readString(), std::string(row.length, 'x'));
        // Being at the end shows that the reader took exactly the count and the text.
        EXPECT_TRUE(back.atEnd());
    }
}

TEST(BinaryStream, ReadsBackWhatWasWritten) {
    BinaryStream stream;
    stream.writeBool(true);
    stream.writeByte(0x7E);
    stream.writeInt16(0xBEEF);
    stream.writeInt32(std::numeric_limits<std::int32_t>::min());
    stream.writeFloat(3.25f);
    stream.writeString("héllo");
    stream.writeFloat(std::numeric_limits<float>::infinity());

    // The format has no type marks, so values must be read in the order they were written. Reading
    // starts at the front although the same object has just been written to.
    EXPECT_TRUE(stream.readBool());
    EXPECT_EQ(stream.readByte(), 0x7E);
    EXPECT_EQ(stream.readInt16(), 0xBEEF);
    EXPECT_EQ(stream.readInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(stream.readFloat(), 3.25f);
    EXPECT_EQ(stream.readString(), "héllo");
    EXPECT_TRUE(std::isinf(stream.readFloat()));
    EXPECT_TRUE(stream.atEnd());
}

TEST(BinaryStream, NonZeroByteReadsAsTrueAndAsItself) {
    const std::string data = bytes("02 02");
    ReadOnlyBinaryStream stream(data, false);
    EXPECT_TRUE(stream.readBool());
    EXPECT_EQ(stream.readByte(), 0x02);
}

TEST(BinaryStream, ReadPastTheEndIsZeroFilled) {
    const std::string data = bytes("34 12");
    ReadOnlyBinaryStream stream(data, false);
    // Two of four bytes are there; the missing high ones count as zero, giving 0x00001234.
    EXPECT_EQ(stream.readInt32(), 0x1234);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_FALSE(stream.readBool());
    EXPECT_EQ(stream.readByte(), 0);
    EXPECT_EQ(stream.readInt16(), 0);
    EXPECT_EQ(stream.readInt32(), 0);
    EXPECT_EQ(stream.readFloat(), 0.0f);
    EXPECT_EQ(stream.readString(), "");
}

TEST(BinaryStream, ReadReportsShortCopies) {
    const std::string data = bytes("01 02 03");
    ReadOnlyBinaryStream stream(data, false);
    // The filler 9 shows which bytes a read has touched.
    unsigned char out[5] = {9, 9, 9, 9, 9};
    EXPECT_TRUE(stream.read(out, 0));
    EXPECT_EQ(stream.remaining(), 3u);
    EXPECT_TRUE(stream.read(out, 1));
    EXPECT_EQ(out[0], 1);
    // Four bytes asked, two left: 02 03 are copied, the other two places are set to zero and the
    // result is false. The fifth byte keeps its 9.
    EXPECT_FALSE(stream.read(out, 4));
    EXPECT_EQ(hex(std::string(out, out + 5)), "02 03 00 00 09");
    EXPECT_TRUE(stream.atEnd());
}

TEST(BinaryStream, TruncatedStringKeepsItsDeclaredLength) {
    const std::string data = bytes("0A 61 62 63");
    ReadOnlyBinaryStream stream(data, false);
    // The count 0A declares 10 bytes and three are there, so seven zeros fill up the text.
    EXPECT_EQ(stream.readString(), std::string("abc\0\0\0\0\0\0\0", 10));
    EXPECT_TRUE(stream.atEnd());
}

TEST(BinaryStream, AllOnesCountSkipsToTheEnd) {
    // Four groups of seven ones fill bits 0 to 27 and 0F fills bits 28 to 31, so the count is
    // 0xFFFFFFFF.
    const std::string data = bytes("FF FF FF FF 0F 61 62");
    ReadOnlyBinaryStream stream(data, false);
    EXPECT_EQ(stream.readString(), "");
    EXPECT_TRUE(stream.atEnd());
}

TEST(BinaryStream, HugeTruncatedCountAllocatesNothingAndSkipsToTheEnd) {
    // 0xFFFFFFFE: one short of "to the end", far beyond any payload.
    const std::string data = bytes("FE FF FF FF 0F 61 62");
    ReadOnlyBinaryStream stream(data, false);
    EXPECT_EQ(stream.readString(), "");
    EXPECT_TRUE(stream.atEnd());
}

TEST(BinaryStream, PaddingStopsAtTheLargestPayload) {
    using VantorServicesTransport::kMaxPaddedStringLength;
    BinaryStream largest;
    largest.writeString(std::string(kMaxPaddedStringLength, 'x'));
    // Taking three bytes as the count is right only while the limit lies between 16384 and
    // 2097151, the lengths whose count needs three bytes.
    const std::string count = largest.getAndReleaseData().substr(0, 3);

    // The joined string is a temporary, so the stream has to copy it (true); reading in place
    // would use memory already freed.
    ReadOnlyBinaryStream padded(count + "ab", true);
    const std::string text = padded.readString();
    ASSERT_EQ(text.size(), kMaxPaddedStringLength);
    EXPECT_EQ(text.substr(0, 3), std::string("ab\0", 3));

    BinaryStream beyond;
    // One more than the limit: the short text is no longer padded but given up, and the rest of
    // the data is skipped.
    beyond.writeString(std::string(kMaxPaddedStringLength + 1, 'x'));
    ReadOnlyBinaryStream skipped(beyond.getAndReleaseData().substr(0, 3) + "ab", true);
    EXPECT_EQ(skipped.readString(), "");
    EXPECT_TRUE(skipped.atEnd());
}

TEST(BinaryStream, LongCountRunsOnWithShiftsModulo32) {
    // Six count bytes: the sixth group lands at bit 35 % 32 = 3.
    const std::string data = bytes("80 80 80 80 80 01") + "abcdefgh";
    ReadOnlyBinaryStream stream(data, false);
    EXPECT_EQ(stream.readString(), "abcdefgh");
    EXPECT_TRUE(stream.atEnd());
}

TEST(BinaryStream, CountEndsAtTheEndOfTheData) {
    // The top bit of 85 promises another count byte that never comes; the 5 gathered so far
    // stands.
    const std::string data = bytes("85");
    ReadOnlyBinaryStream stream(data, false);
    // 5 declared, nothing left: five zero bytes.
    EXPECT_EQ(stream.readString(), std::string(5, '\0'));
}

TEST(BinaryStream, CopyingStreamOutlivesItsSource) {
    auto data = std::make_unique<std::string>(bytes("01 02"));
    ReadOnlyBinaryStream copied(*data, true);
    // Frees the source before the first read, so the value can come only from the stream's own
    // copy.
    data.reset();
    EXPECT_EQ(copied.readInt16(), 0x0201);
}

TEST(BinaryStream, InPlaceStreamReadsTheCallersBytes) {
    std::string data = bytes("01");
    ReadOnlyBinaryStream inPlace(data, false);
    // Changed after the stream was made and still seen by it, so the caller must keep the string
    // alive while reading in place.
    data[0] = '\x07';
    EXPECT_EQ(inPlace.readByte(), 7);
}

TEST(BinaryStream, GetAndReleaseDataEmptiesTheStream) {
    BinaryStream stream;
    stream.writeInt32(5);
    EXPECT_EQ(stream.readByte(), 5);
    // The byte already read is part of the result: release hands over the whole buffer, not just
    // the unread rest.
    EXPECT_EQ(hex(stream.getAndReleaseData()), "05 00 00 00");
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(stream.getAndReleaseData(), "");
    stream.writeByte(9);
    // Had the read position stayed at 1, this one-byte buffer would look used up and the read
    // would give 0.
    EXPECT_EQ(stream.readByte(), 9) << "reading starts again at position 0";
}

TEST(BinaryStream, TakesOverAReceivedPayload) {
    BinaryStream stream(bytes("03 61 62 63"));
    EXPECT_EQ(stream.readString(), "abc");
    // Writing adds to the end of the received bytes, wherever reading has got to.
    stream.writeByte(1);
    EXPECT_EQ(hex(stream.getAndReleaseData()), "03 61 62 63 01");
}

}  // namespace
