/*
 * Checks how an argument list becomes one line: joinCommandLine gives a text that leaves empty
 * arguments out, while the Windows functions quote each argument so that a splitter can recover
 * it.
 */
#include "common/src/utils/launchplatform/CommandLine.h"

#include <gtest/gtest.h>

namespace bootstrap {
namespace {

TEST(CommandLine, JoinedTextQuotesBlanksAndDropsEmptyArguments) {
    EXPECT_EQ(joinCommandLine({"/opt/my runtime/bin/java", "-cp", "", "a b", "c"}),
              "\"/opt/my runtime/bin/java\" -cp \"a b\" c");
    EXPECT_EQ(joinCommandLine({}), "");
}

TEST(CommandLine, WindowsQuotingFollowsTheArgumentSplitter) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"with blank", "\"with blank\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoteWindowsArgument(c.argument), c.quoted) << c.argument;
    }
    EXPECT_EQ(windowsCommandLine({"C:\\Program Files\\x.exe", "--workDir", "C:\\a b\\"}),
              "\"C:\\Program Files\\x.exe\" --workDir \"C:\\a b\\\\\"");
}

}  // namespace
}  // namespace bootstrap
