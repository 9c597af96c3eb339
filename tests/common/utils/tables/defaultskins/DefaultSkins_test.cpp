/*
 * Checks the built-in skins by decoding their images again instead of comparing stored bytes.
 * decodeDataUrl undoes each layer in turn: base64, PNG chunks with their checksums, then zlib,
 * down to raw pixel rows. The first test proves that decoder and PngImage agree on a small
 * drawing; the second relies on it to read the sizes of the skin and preview images.
 */
#include "common/src/utils/tables/defaultskins/DefaultSkins.h"

#include "common/src/utils/tables/defaultskins/PngImage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

// Each byte passes through uint8_t first, because a signed char of 128 or more would spread its
// sign over the higher bits. The bytes 00 00 01 20 give 288. The caller makes sure four bytes are
// there.
std::uint32_t bigEndian(const std::string& data, std::size_t at) {
    return (std::uint32_t(std::uint8_t(data[at])) << 24) |
           (std::uint32_t(std::uint8_t(data[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(data[at + 2])) << 8) | std::uint8_t(data[at + 3]);
}

struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string rows;  // filter byte + RGBA per row
};

// Reads back what PngImage writes: signature, checked chunks, one IDAT.
DecodedPng decodeDataUrl(const std::string& url) {
    const std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(url.substr(0, prefix.size()), prefix);
    std::string base64 = url.substr(prefix.size());
    std::string file(base64.size(), '\0');
    int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(file.data()),
                               reinterpret_cast<const unsigned char*>(base64.data()),
                               static_cast<int>(base64.size()));
    EXPECT_GT(size, 0);
    // EVP_DecodeBlock counts "=" padding as decoded zero bytes: a text ending in "==" reports two
    // bytes too many, which are cut off here.
    std::size_t padding = base64.ends_with("==") ? 2 : base64.ends_with("=") ? 1 : 0;
    file.resize(static_cast<std::size_t>(size) - padding);
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    DecodedPng decoded;
    std::string packed;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 bytes
    // plus the length per step.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::uint32_t length = bigEndian(file, at);
        // Type and data together, because the checksum covers both but not the length.
        std::string typed = file.substr(at + 4, 4 + length);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
        EXPECT_EQ(bigEndian(file, at + 8 + length), crc) << typed.substr(0, 4);
        if (typed.starts_with("IHDR")) {
            // Offsets in typed are shifted by the 4 type bytes: width at 4, height at 8, then bit
            // depth 8 and colour type 6, which is RGBA.
            decoded.width = bigEndian(typed, 4);
            decoded.height = bigEndian(typed, 8);
            EXPECT_EQ(typed[12], 8);
            EXPECT_EQ(typed[13], 6);
        } else if (typed.starts_with("IDAT")) {
            // Assigns rather than appends, so only an image with a single IDAT chunk decodes
            // properly.
            packed = typed.substr(4);
        }
        at += 12 + length;
    }
    // One filter byte and four bytes per pixel in each row; a 5 by 3 image has 3 * 21 = 63 bytes.
    // uncompress takes this as the room available and overwrites it with the size it produced,
    // which is compared below.
    uLongf rawSize = decoded.height * (1 + 4 * decoded.width);
    decoded.rows.assign(rawSize, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(decoded.rows.data()), &rawSize,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(rawSize, decoded.rows.size());
    return decoded;
}

TEST(PngImage, DrawnPixelsReadBackFromTheDataUrl) {
    tables::PngImage image(5, 3);
    // Reaches beyond the 5 by 3 image on purpose: the fill must be clipped to columns 1 to 4 and
    // rows 1 to 2.
    image.fill(1, 1, 10, 10, {10, 20, 30, 255});
    DecodedPng png = decodeDataUrl(image.dataUrl());
    ASSERT_EQ(png.width, 5u);
    ASSERT_EQ(png.height, 3u);
    // A row is 21 bytes, and the 1 skips its filter byte. Pixel (4, 2) starts at 42 + 1 + 16 = 59,
    // the last four bytes. Pixels read straight from the rows are right only with filter type 0.
    auto at = [&](int x, int y) { return png.rows.substr(y * 21 + 1 + 4 * x, 4); };
    EXPECT_EQ(at(0, 0), std::string(4, '\0'));
    EXPECT_EQ(at(4, 2), std::string("\x0a\x14\x1e\xff", 4));
    EXPECT_EQ(at(0, 1), std::string(4, '\0'));
}

TEST(DefaultSkins, CorinAndMiraWithTheirImagesAndTimes) {
    const auto& skins = tables::defaultSkins();
    // Fatal, because the loop below indexes both entries.
    ASSERT_EQ(skins.size(), 2u);
    struct Expected {
        const char* id;
        const char* name;
        const char* time;
        bool slim;
        std::uint32_t previewWidth, previewHeight;
    };
    const Expected expected[] = {{"corin", "Corin", "2019-03-04T03:16:21.357Z", false, 288, 384},
                                 {"mira", "Mira", "2019-06-11T12:02:42.357Z", true, 360, 480}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& skin = skins[i];
        const auto& want = expected[i];
        EXPECT_EQ(skin.id, want.id);
        EXPECT_EQ(skin.name, want.name);
        EXPECT_EQ(skin.created, want.time);
        EXPECT_EQ(skin.updated, want.time);
        EXPECT_EQ(skin.slim, want.slim);
        EXPECT_EQ(skin.textureId.size(), 64u);
        DecodedPng texture = decodeDataUrl(skin.skinImage);
        EXPECT_EQ(texture.width, 64u);
        EXPECT_EQ(texture.height, 64u);
        DecodedPng preview = decodeDataUrl(skin.modelImage);
        EXPECT_EQ(preview.width, want.previewWidth);
        EXPECT_EQ(preview.height, want.previewHeight);
    }
    EXPECT_NE(skins[0].skinImage, skins[1].skinImage);
    // Comparing addresses shows that a second call returns the same list and does not draw the
    // images again.
    EXPECT_EQ(&tables::defaultSkins(), &skins) << "built once";
}

}  // namespace
