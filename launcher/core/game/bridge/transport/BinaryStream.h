#pragma once
// Byte streams of the game bridge: the primitive values of a command payload,
// encoded without alignment or type markers, multi-byte numbers little-endian.
//
// Threads: a stream is a plain value used by one thread at a time. Streams keep
// a reference to the bytes they read, so they can be neither copied nor moved.

#include <cstdint>
#include <string>
#include <string_view>

namespace VantorServicesTransport {

// The longest string a damaged count may make the reader pad with zero bytes:
// no payload can be longer than the largest frame (see Framing.h).
inline constexpr std::uint32_t kMaxPaddedStringLength = 1024000;

// Reads primitive values from bytes. Reads past the end never fail: the value
// is completed with zero bytes and the stream stays at its end.
class ReadOnlyBinaryStream {
public:
    // With `copyData` the stream reads a copy of `data`; without it `data` is
    // read in place and must outlive the stream.
    ReadOnlyBinaryStream(const std::string& data, bool copyData);
    virtual ~ReadOnlyBinaryStream() = default;
    ReadOnlyBinaryStream(const ReadOnlyBinaryStream&) = delete;
    ReadOnlyBinaryStream& operator=(const ReadOnlyBinaryStream&) = delete;

    // Copies `count` bytes into `destination`. When fewer remain, the bytes
    // that remain are copied, the rest of the destination is zeroed, the
    // stream moves to its end and the result is false.
    virtual bool read(void* destination, std::uint32_t count);

    bool readBool();
    std::uint8_t readByte();
    std::uint16_t readInt16();
    std::int32_t readInt32();
    float readFloat();
    std::string readString();

    // Bytes not yet read; decoders use it to stop counted loops on an
    // exhausted payload.
    std::size_t remaining() const;
    bool atEnd() const { return remaining() == 0; }

protected:
    std::uint32_t readPosition = 0;
    std::string ownedBuffer;
    const std::string& source;
};

// Writes primitive values; what is written can be read back from the same
// object through the base part.
class BinaryStream : public ReadOnlyBinaryStream {
public:
    BinaryStream();
    // Takes over `data`, e.g. a received payload to decode.
    explicit BinaryStream(std::string data);

    void writeBool(bool value);
    void writeByte(std::uint8_t value);
    void writeInt16(std::uint16_t value);
    void writeInt32(std::int32_t value);
    void writeFloat(float value);
    void writeString(std::string_view value);

    // Moves the written bytes out; the stream is empty and at position 0
    // afterwards.
    std::string getAndReleaseData();

private:
    std::string buffer;
    std::string& target;
};

}  // namespace VantorServicesTransport
