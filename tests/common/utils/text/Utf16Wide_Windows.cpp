/*
 * Checks that wide text holds UTF-16 on Windows, with an emoji beyond the 16-bit range converted
 * both ways.
 */
#include "common/src/utils/text/Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf16Wide, WideTextIsUtf16OnWindows) {
    EXPECT_EQ(utils::toWide("caf\xC3\xA9 \xF0\x9F\x98\x80"), L"caf\u00E9 \U0001F600");
    EXPECT_EQ(utils::toUtf8(std::wstring_view(L"caf\u00E9 \U0001F600")),
              "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

}  // namespace
