// The quoting read back by the system's own splitter.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include "common/src/utils/launchplatform/CommandLine.h"
#include "common/src/utils/platform/Utf16Text.h"

namespace bootstrap {
namespace {

TEST(CommandLineWindows, CommandLineToArgvWGivesEveryArgumentBack) {
    // The first entry stands for the program. The others cover what quoting can lose: an empty
    // argument, blanks, a tab, quotes, and backslashes before a quote or at the end.
    const std::vector<std::string> arguments{"C:\\Program Files\\launcher.exe",
                                             "",
                                             "with blank",
                                             "say \"hi\"",
                                             "C:\\my dir\\",
                                             "a\\\\\"b",
                                             "tab\there",
                                             "--workDir=C:\\x y"};
    const std::u16string line = platform::utf8ToUtf16(windowsCommandLine(arguments));
    int count = 0;
    // The cast holds because wchar_t has 16 bits on Windows, as char16_t has.
    LPWSTR* split = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
    ASSERT_NE(split, nullptr);
    ASSERT_EQ(count, static_cast<int>(arguments.size()));
    // Starts at 1 because the splitter reads the program name by simpler rules, without backslash
    // escapes.
    for (int i = 1; i < count; ++i) {
        EXPECT_EQ(platform::utf16ToUtf8(reinterpret_cast<const char16_t*>(split[i])), arguments[i]);
    }
    // The array and its strings are one block, released by a single call.
    LocalFree(split);
}

}  // namespace
}  // namespace bootstrap
