/*
 * Checks the small text helpers, mainly on empty input and at their limits, where the results are
 * easy to guess wrong.
 */
#include "common/src/utils/text/StringUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(Trim, RemovesOuterBlanksOnly) {
    EXPECT_EQ(utils::trim(" \t \t"), "");
    EXPECT_EQ(utils::trim("  inner text \r\n"), "inner text");
    EXPECT_EQ(utils::trim("\v\fx"), "x");
    EXPECT_EQ(utils::trim(""), "");
}

TEST(StartsWith, ComparesPrefixBytes) {
    EXPECT_FALSE(utils::startsWith("ab", "abc"));
    EXPECT_TRUE(utils::startsWith("ab", ""));
    EXPECT_TRUE(utils::startsWith("abc", "ab"));
    EXPECT_FALSE(utils::startsWith("Abc", "ab"));
}

TEST(SplitArguments, SplitsAtBlanksOutsideQuotes) {
    using Pieces = std::vector<std::string>;
    // The quotes stay in the piece; they only keep the space between them from splitting.
    EXPECT_EQ(utils::splitArguments(R"(a "b c" d)"), (Pieces{"a", R"("b c")", "d"}));
    // Every space splits, so two spaces give three empty pieces, and an empty text gives one piece
    // rather than none.
    EXPECT_EQ(utils::splitArguments("  "), (Pieces{"", "", ""}));
    EXPECT_EQ(utils::splitArguments(""), (Pieces{""}));
    EXPECT_EQ(utils::splitArguments("x\ty"), (Pieces{"x\ty"}));  // only the space splits
    // A quote that is never closed holds to the end of the text.
    EXPECT_EQ(utils::splitArguments(R"("open end)"), (Pieces{R"("open end)"}));
}

TEST(RandomHexString, GivesTwoLowerCaseDigitsPerByte) {
    const std::string hex = utils::randomHexString(16);
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Without an argument it uses 16 bytes, giving 32 digits.
    EXPECT_EQ(utils::randomHexString().size(), 32u);
    EXPECT_EQ(utils::randomHexString(0), "");
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        seen.insert(utils::randomHexString(16));
    }
    // A set drops duplicates, so a size of 8 means that all eight values differ.
    EXPECT_EQ(seen.size(), 8u);
}

}  // namespace
