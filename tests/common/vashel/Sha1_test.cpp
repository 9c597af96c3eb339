// SHA-1 against the standard's published digests, whole and fed in pieces.

#include "common/src/vashel/Sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Vector {
    // An owning string, because the longest input, a million letters, is built at run time.
    std::string input;
    const char* digest;
};

const Vector standard_vectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
     "mnopqrsmnopqrstnopqrstu",
     "a49b2446a02c645bf419f995b67091253a04a259"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

TEST(Sha1, StandardVectors) {
    for (const Vector& v : standard_vectors) {
        // Shortened so that a failure does not print a million letters.
        SCOPED_TRACE(v.input.substr(0, 40));
        EXPECT_EQ(vashel::sha1Hex(v.input), v.digest);
    }
}

TEST(Sha1, PiecesGiveTheDigestOfTheWhole) {
    for (const Vector& v : standard_vectors) {
        // SHA-1 works on blocks of 64 bytes, so these sizes fall just short of a block, fill it
        // exactly, run one over and span many.
        for (std::size_t piece : {1u, 63u, 64u, 65u, 4096u}) {
            vashel::Sha1 digest;
            // Empty input never enters the loop, so its digest comes from an object that was never
            // updated. The last substr is cut at the end of the input.
            for (std::size_t at = 0; at < v.input.size(); at += piece) {
                digest.update(std::string_view(v.input).substr(at, piece));
            }
            EXPECT_EQ(digest.hexDigest(), v.digest) << "pieces of " << piece;
        }
    }
}

TEST(Sha1, DigestTextsAreRecognisedInEitherCase) {
    EXPECT_TRUE(vashel::is_sha1_hex("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    EXPECT_EQ(vashel::normalized_sha1("A9993E364706816ABA3E25717850C26C9CD0D89D"),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    // One digit short, 39 instead of 40; the next text has the right length but starts with a
    // letter that is not hexadecimal.
    EXPECT_FALSE(vashel::is_sha1_hex("a9993e364706816aba3e25717850c26c9cd0d89"));
    EXPECT_FALSE(vashel::is_sha1_hex("g9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(vashel::normalized_sha1("not a digest"), std::nullopt);
}

}  // namespace
