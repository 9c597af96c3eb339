/*
 * Checks how a line of JVM arguments is taken apart: it is split at blanks first, and then the
 * values of -D definitions lose their quotes and escapes.
 */
#include "launcher/core/game/launch/CommandLineText.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

// Each blank outside quotes ends a piece, so two blanks in a row give an empty piece between them
// and empty text gives one empty piece. The quotes stay in the pieces.
TEST(CommandLineTextTest, SplitsAtBlanksOutsideQuotes) {
    EXPECT_EQ(launch::splitCommandLine(""), Pieces{""});
    EXPECT_EQ(launch::splitCommandLine("a  b"), (Pieces{"a", "", "b"}));
    EXPECT_EQ(launch::splitCommandLine("-Xmx2G -Dfoo=\"a b\""),
              (Pieces{"-Xmx2G", "-Dfoo=\"a b\""}));
    EXPECT_EQ(launch::splitCommandLine("a "), (Pieces{"a", ""}));
}

// Text that does not begin with a quote is left alone. Inside quotes a backslash before a quote is
// dropped, but a doubled backslash stays doubled.
TEST(CommandLineTextTest, UnescapesQuotedJvmValues) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\"a b\"", "a b"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"c:\\\\dir\\\\x\"", "c:\\\\dir\\\\x"},
        {"\"end\\\\\"", "end\\\""},
        {"a\"b", "a\"b"},
        {"un\\quoted", "un\\quoted"},
        {"\"trailing\\", "trailing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch::unescapeJvmArgument(c.in), c.out) << c.in;
    }
}

// The piece that starts with a quote does not start with -D, so it keeps its quotes.
TEST(CommandLineTextTest, UnescapesOnlyDefinitionValues) {
    const Pieces pieces = launch::unescapeJvmArguments(
        launch::splitCommandLine("-Xmx2G -Dfoo=\"a b\" \"-Dnot=x\" -Dbare"));
    EXPECT_EQ(pieces, (Pieces{"-Xmx2G", "-Dfoo=a b", "\"-Dnot=x\"", "-Dbare"}));
}

}  // namespace
