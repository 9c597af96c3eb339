/*
 * Checks comparison, ordering and lowering that fold only the letters A to Z, byte by byte and
 * without regard to locale or UTF-8. The cases sit at the edges where a simpler folding would go
 * wrong: punctuation near the letters, and bytes above 127.
 */
#include "common/src/utils/text/CaseInsensitive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EqualsIgnoreCase, FoldsOnlyAsciiLettersAndNeedsEqualLength) {
    struct Case {
        std::string left, right;
        bool equal;
    };
    const Case cases[] = {
        {"File", "FILE", true},
        {"File", "Files", false},
        {"", "", true},
        {"a_b", "A_B", true},
        {"[", "{", false},                // '[' + 32 is '{', but neither is a letter
        {"\xC3\xA9", "\xC3\x89", false},  // é and É: not folded
        {"\xC3\xA9", "\xC3\xA9", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::equalsIgnoreCase(c.left, c.right), c.equal) << c.left << " / " << c.right;
        // Swapped arguments must give the same answer.
        EXPECT_EQ(utils::equalsIgnoreCase(c.right, c.left), c.equal) << c.right << " / " << c.left;
    }
}

TEST(LessIgnoreCase, OrdersByLowerCaseSignedBytes) {
    // '_' is 95 and 'A' folds to 97. Without folding, 'A' is 65 and the order would turn around.
    EXPECT_TRUE(utils::lessIgnoreCase("_a", "A"));  // '_' sorts before letters
    EXPECT_FALSE(utils::lessIgnoreCase("b", "A"));
    EXPECT_TRUE(utils::lessIgnoreCase("A", "b"));
    // Neither is less than the other, so an ordered container treats both spellings as one key.
    EXPECT_FALSE(utils::lessIgnoreCase("a", "A"));
    EXPECT_FALSE(utils::lessIgnoreCase("A", "a"));
    EXPECT_TRUE(utils::lessIgnoreCase("ab", "ABC"));  // prefix first
    EXPECT_FALSE(utils::lessIgnoreCase("ABC", "ab"));
    EXPECT_TRUE(utils::lessIgnoreCase("\xC3", "a"));  // bytes above 127 are negative
    EXPECT_TRUE(utils::lessIgnoreCase("", "a"));
}

TEST(ToLower, LowersAsciiLettersAndKeepsOtherBytes) {
    EXPECT_EQ(utils::toLower("Hello, WORLD_42"), "hello, world_42");
    EXPECT_EQ(utils::toLower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
    EXPECT_EQ(utils::toLower(""), "");
}

}  // namespace
