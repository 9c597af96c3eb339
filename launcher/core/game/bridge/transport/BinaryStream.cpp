/*
 * Encodes values into a byte string and decodes them again, low byte first, with strings preceded
 * by a length of variable size. Reads advance a shared position and do not fail loudly: past the
 * end, missing bytes count as zero and the position stops at the end. BinaryStream writes by
 * appending to its buffer and reads through the base class from the same buffer.
 */
#include "launcher/core/game/bridge/transport/BinaryStream.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace VantorServicesTransport {

namespace {

constexpr std::uint32_t kCountUntilEnd = std::numeric_limits<std::uint32_t>::max();

// Shifting makes the result independent of the host's byte order: 0x0102 in two bytes becomes 02
// 01.
void appendLittleEndian(std::string& target, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        target.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

std::uint32_t fromLittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

}  // namespace

ReadOnlyBinaryStream::ReadOnlyBinaryStream(const std::string& data, bool copyData)
    : ownedBuffer(copyData ? data : std::string()), source(copyData ? ownedBuffer : data) {}

std::size_t ReadOnlyBinaryStream::remaining() const {
    // The comparison keeps the unsigned subtraction from wrapping should the position lie beyond
    // the data.
    return readPosition < source.size() ? source.size() - readPosition : 0;
}

bool ReadOnlyBinaryStream::read(void* destination, std::uint32_t count) {
    if (count == 0) {
        return true;
    }
    // Added in 64 bits, since 32 would wrap: position 4294967290 plus 10 would become 4 and pass
    // the check.
    const std::uint64_t end = static_cast<std::uint64_t>(readPosition) + count;
    if (end <= std::numeric_limits<std::uint32_t>::max() && end <= source.size()) {
        std::memcpy(destination, source.data() + readPosition, count);
        readPosition = static_cast<std::uint32_t>(end);
        return true;
    }
    // A short read yields what is left, padded with zeros: if only 01 02 remain, readInt32 returns
    // 513.
    std::memset(destination, 0, count);
    const std::size_t left = remaining();
    if (left > 0) {
        std::memcpy(destination, source.data() + readPosition, left);
    }
    readPosition = static_cast<std::uint32_t>(source.size());
    return false;
}

bool ReadOnlyBinaryStream::readBool() {
    return readByte() != 0;
}

std::uint8_t ReadOnlyBinaryStream::readByte() {
    std::uint8_t value = 0;
    read(&value, 1);
    return value;
}

std::uint16_t ReadOnlyBinaryStream::readInt16() {
    unsigned char bytes[2];
    read(bytes, sizeof bytes);
    return static_cast<std::uint16_t>(fromLittleEndian(bytes, 2));
}

std::int32_t ReadOnlyBinaryStream::readInt32() {
    unsigned char bytes[4];
    read(bytes, sizeof bytes);
    return static_cast<std::int32_t>(fromLittleEndian(bytes, 4));
}

float ReadOnlyBinaryStream::readFloat() {
    unsigned char bytes[4];
    read(bytes, sizeof bytes);
    return std::bit_cast<float>(fromLittleEndian(bytes, 4));
}

std::string ReadOnlyBinaryStream::readString() {
    std::uint32_t count = 0;
    for (std::uint32_t index = 0;; ++index) {
        const std::uint8_t byte = readByte();
        // Each byte adds seven bits, lowest first: AC 02 gives 44 + (2 << 7) = 300. The modulo
        // keeps the shift below 32, where it would be undefined. Truncated data ends the loop,
        // because readByte then returns 0.
        count |= static_cast<std::uint32_t>(byte & 0x7Fu) << ((7u * index) % 32u);
        if ((byte & 0x80u) == 0) {
            break;
        }
    }
    // A damaged count far beyond the data would otherwise allocate up to
    // 4 GiB of padding; it is read like the count that means "to the end".
    if (count == kCountUntilEnd || (count > remaining() && count > kMaxPaddedStringLength)) {
        readPosition = static_cast<std::uint32_t>(source.size());
        return {};
    }
    if (count == 0) {
        return {};
    }
    std::string text(count, '\0');
    // A moderate count beyond the data still gives a string of that length, filled up with zeros.
    read(text.data(), count);
    return text;
}

// Bases are built before members, so buffer does not exist yet here; false keeps the base from
// copying it.
BinaryStream::BinaryStream() : ReadOnlyBinaryStream(buffer, false), target(buffer) {}

BinaryStream::BinaryStream(std::string data)
    : ReadOnlyBinaryStream(buffer, false), buffer(std::move(data)), target(buffer) {}

void BinaryStream::writeBool(bool value) {
    target.push_back(value ? '\x01' : '\x00');
}

void BinaryStream::writeByte(std::uint8_t value) {
    target.push_back(static_cast<char>(value));
}

void BinaryStream::writeInt16(std::uint16_t value) {
    appendLittleEndian(target, value, 2);
}

void BinaryStream::writeInt32(std::int32_t value) {
    appendLittleEndian(target, static_cast<std::uint32_t>(value), 4);
}

void BinaryStream::writeFloat(float value) {
    // Stores the float's bit pattern: 1.0 is 0x3F800000 and is written as 00 00 80 3F.
    appendLittleEndian(target, std::bit_cast<std::uint32_t>(value), 4);
}

void BinaryStream::writeString(std::string_view value) {
    std::uint64_t count = value.size();
    // Runs at least once, so an empty string still writes its length byte 0. A length of 300
    // becomes AC 02, the high bit marking that more follows.
    do {
        std::uint8_t group = count & 0x7Fu;
        count >>= 7;
        if (count != 0) {
            group |= 0x80u;
        }
        target.push_back(static_cast<char>(group));
    } while (count != 0);
    target.append(value);
}

std::string BinaryStream::getAndReleaseData() {
    std::string data = std::move(buffer);
    // A moved-from string has unspecified content; clearing it and the position leaves an empty
    // stream ready for reuse.
    buffer.clear();
    readPosition = 0;
    return data;
}

}  // namespace VantorServicesTransport
