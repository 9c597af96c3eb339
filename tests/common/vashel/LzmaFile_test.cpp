/*
 * Checks that unpack_lzma_file turns a compressed file into its target only when the stream
 * decodes to its end and the content matches the expected size and SHA-1. Each test encodes
 * generated text, writes the stream to stage/file.lzma through unpack(), and looks at the result,
 * the reason given and the state of the out folder. A refusal must leave an existing target as it
 * was and no temporary file beside it.
 */
#include "common/src/vashel/LzmaFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "tests/fixtures/lzma_alone/LzmaAloneEncoder.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;
using testing_support::encodeLzmaAlone;
using vashel::UnpackedContent;

std::string content() {
    std::string text;
    for (int i = 0; text.size() < 150000; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    }
    return text;
}

// Puts the stream on disk and unpacks it to out/file, with the printed messages swallowed; the
// reason for a refusal comes back in error.
bool unpack(const TempFolder& folder, const std::string& stream, const UnpackedContent& expected,
            std::string& error) {
    folder.write("stage/file.lzma", stream);
    testing::internal::CaptureStderr();
    const bool done = vashel::unpack_lzma_file(vantor::filesystem::default_filesystem(),
                                               folder.at("stage/file.lzma"), folder.at("out/file"),
                                               expected, error);
    testing::internal::GetCapturedStderr();
    return done;
}

TEST(LzmaFile, UnpacksAndChecksTheContent) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "out");
    const std::string plain = content();
    std::string error;
    ASSERT_TRUE(
        unpack(folder, encodeLzmaAlone(plain), {plain.size(), vashel::sha1Hex(plain)}, error))
        << error;
    EXPECT_EQ(folder.read("out/file"), plain);
    // The content is built up under this name first, so its absence shows that the finished file
    // was moved or cleaned up.
    EXPECT_FALSE(std::filesystem::exists(folder / "out/file.unpacking"));
}

TEST(LzmaFile, BadStreamsLeaveTheTargetUntouched) {
    const std::string plain = content();
    const std::string good = encodeLzmaAlone(plain);
    std::string corrupt = good;
    // Begins beyond the 13-byte header, so that the header is accepted and it is the decoder that
    // meets the damage.
    for (std::size_t i = 40; i < corrupt.size(); i += 50) {
        corrupt[i] = static_cast<char>(~corrupt[i]);
    }
    const std::string other = plain + "one more line\n";
    struct Case {
        const char* name;
        std::string stream;
        UnpackedContent expected;
        // The start of the reason the refusal gives.
        std::string reason;
    };
    // An empty expectation leaves the stream itself as the only ground for refusal. An expectation
    // with a size but no digest is checked by size: one case is 14 bytes too long, another asks
    // for one byte more than there is. The case of repeated q has the right size and so fails on
    // its SHA-1 alone. The 100 bytes of 0xff are refused for their dictionary size before their
    // properties byte is complained of; 0xe1 is 225, one above the largest valid properties byte.
    const Case cases[] = {
        {"truncated",
         good.substr(0, good.size() / 2),
         {plain.size(), vashel::sha1Hex(plain)},
         "the compressed data is incomplete: the compressed data ends before the stream's end "
         "mark (status "},
        {"truncated, nothing expected",
         good.substr(0, good.size() - 3),
         {},
         "the compressed data is incomplete: "},
        {"corrupt",
         corrupt,
         {plain.size(), vashel::sha1Hex(plain)},
         "the compressed data is corrupt: the LZMA decoder found corrupt data (error 1) after "},
        {"larger than expected",
         encodeLzmaAlone(other),
         {plain.size(), {}},
         "unpacked content is larger than the expected "},
        {"smaller than expected", good, {plain.size() + 1, {}}, "unpacked content has "},
        {"other content",
         encodeLzmaAlone(std::string(plain.size(), 'q')),
         {plain.size(), vashel::sha1Hex(plain)},
         "unpacked content has SHA-1 "},
        {"header only",
         good.substr(0, 13),
         {},
         "the compressed data is incomplete: the compressed data ends before the stream's end "
         "mark"},
        {"half a header",
         good.substr(0, 7),
         {},
         "the compressed data is incomplete: the compressed data ends within its 13-byte header"},
        {"not lzma at all",
         std::string(100, '\xff'),
         {},
         "the compressed data is corrupt: LZMA dictionary of 4294967295 bytes is over the limit"},
        {"properties that are not lzma",
         std::string(1, '\xe1') + good.substr(1),
         {},
         "the compressed data is corrupt: Unsupported data - does not seem to be LZMA Alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("out/file", "the user's old file");
        std::string error;
        EXPECT_FALSE(unpack(folder, c.stream, c.expected, error));
        // Only the beginning is compared, as several reasons go on with sizes, digests or
        // positions.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_EQ(folder.read("out/file"), "the user's old file");
        EXPECT_FALSE(std::filesystem::exists(folder / "out/file.unpacking"));
        // Counting the entries also catches a temporary file left under some other name.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary file is left";
    }
}

}  // namespace
