#include "common/src/utils/text/Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16, ConvertsBothWays) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::toUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utils::toUtf8(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Utf16, DoesNotValidate) {
    // A lone low surrogate is encoded as a code point of its own.
    EXPECT_EQ(utils::toUtf8(std::u16string(1, char16_t(0xDC00))), "\xED\xB0\x80");
    // A high surrogate not followed by a low one, likewise.
    EXPECT_EQ(utils::toUtf8(std::u16string{char16_t(0xD800), u'a'}),
              "\xED\xA0\x80"
              "a");
    // A byte that cannot lead a sequence is taken as its own value.
    EXPECT_EQ(utils::toUtf16("\x80"), std::u16string(1, char16_t(0x80)));
    // Continuation bytes are taken unchecked.
    EXPECT_EQ(utils::toUtf16("\xC3"
                             "A"),
              std::u16string(1, char16_t(0xC1)));
}

TEST(Utf16, DropsUnitsCutOffByTheEnd) {
    EXPECT_EQ(utils::toUtf8(std::u16string{u'a', char16_t(0xD83D)}), "a");
    EXPECT_EQ(utils::toUtf16("a\xE2\x82"), u"a");
    EXPECT_EQ(utils::toUtf16("\xF0"), u"");
}

}  // namespace
