/*
 * Checks how a program and its arguments are joined into a single Windows command line, and which
 * arguments get quotes.
 */
#include "launcher/core/game/process/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, QuotesOnlyWhatWindowsWouldSplit) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    // Blanks, tabs and quotes call for quoting; backslashes alone don't. Backslashes are doubled
    // only before a quote: the two in x\\"y become four, plus one to escape the quote, so five. A
    // trailing one is doubled too, or it would escape the closing quote.
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"C:\\dir with blank\\", "\"C:\\dir with blank\\\\\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"x\\\\\"y", "\"x\\\\\\\\\\\"y\""},
        {"back\\slash only", "\"back\\slash only\""},
        {"no\\blank\\", "no\\blank\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(process_command_line::quoteArgument(c.argument), c.quoted) << c.argument;
    }
}

TEST(CommandLine, JoinsProgramAndArgumentsWithOneBlank) {
    // The empty argument adds nothing but its blank, hence the two blanks in a row.
    EXPECT_EQ(process_command_line::build("C:\\Program Files\\java.exe", {"-Xmx1G", "", "a b"}),
              "\"C:\\Program Files\\java.exe\" -Xmx1G  \"a b\"");
    EXPECT_EQ(process_command_line::build("java", {}), "java");
}

}  // namespace
