/*
 * Keeps pixels row by row in memory and encodes them as a complete PNG file. fill() changes the
 * canvas; png() serialises the rows, compresses them with zlib and wraps the result in chunks, and
 * dataUrl() adds Base64 and the prefix. Nothing is cached, so each export encodes the current
 * pixels afresh.
 */
#include "common/src/utils/tables/defaultskins/PngImage.h"

#include "common/src/utils/tables/SharedConstants.h"

#include "common/src/utils/encoding/Base64.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace tables {
namespace {

// PNG stores integers with the most significant byte first: 64 becomes 00 00 00 40, whatever the
// machine's byte order.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xff));
    }
}

// The type must have at least four characters, as exactly four are read. The length counts the
// data alone, whereas the checksum covers type and data.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

PngImage::PngImage(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
              Rgba{0, 0, 0, 0}) {}

void PngImage::fill(int x, int y, int w, int h, Rgba colour) {
    int left = std::max(x, 0);
    int top = std::max(y, 0);
    // Right and bottom are exclusive. x = -2 with w = 5 gives columns 0 to 2; a rectangle wholly
    // outside gives an empty loop.
    int right = std::min(x + w, width_);
    int bottom = std::min(y + h, height_);
    for (int row = top; row < bottom; ++row) {
        for (int column = left; column < right; ++column) {
            pixels_[static_cast<std::size_t>(row) * width_ + column] = colour;
        }
    }
}

// No bounds check: the caller must keep x and y inside the canvas.
Rgba PngImage::pixel(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

std::string PngImage::png() const {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height_) * (1 + 4 * static_cast<std::size_t>(width_)));
    for (int row = 0; row < height_; ++row) {
        // Each row needs this byte before its pixels, so a 64 x 64 image has 64 * (1 + 256) =
        // 16448 raw bytes.
        raw.push_back('\0');  // filter type "none"
        for (int column = 0; column < width_; ++column) {
            Rgba p = pixel(column, row);
            raw.push_back(static_cast<char>(p.r));
            raw.push_back(static_cast<char>(p.g));
            raw.push_back(static_cast<char>(p.b));
            raw.push_back(static_cast<char>(p.a));
        }
    }
    // The worst-case size goes in as the buffer's capacity; compress2 replaces it with the actual
    // size, to which the buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("PNG compression failed");
    }
    packed.resize(packedSize);

    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(width_));
    appendBigEndian(header, static_cast<std::uint32_t>(height_));
    // The explicit length keeps the zero bytes; without it the text would end after two bytes. The
    // header totals 13 bytes.
    header += std::string("\x08\x06\x00\x00\x00",
                          5);  // 8 bits, RGBA, deflate, no filter set, no interlace

    std::string file("\x89PNG\r\n\x1a\n", 8);
    // The format requires IHDR first and IEND last.
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", packed);
    appendChunk(file, "IEND", "");
    return file;
}

std::string PngImage::dataUrl() const {
    return std::string(kImageDataPrefix) + encoding::encodeBase64(png());
}

}  // namespace tables
