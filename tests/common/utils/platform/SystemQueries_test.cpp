/*
 * Checks the queries on fixed input where the result can be known, such as os-release text and
 * module paths. The queries that depend on the machine are held only to general properties: a name
 * that is not empty and folders that are absolute.
 */
#include "common/src/utils/platform/SystemQueries.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemQueries, OsReleaseNames) {
    struct Case {
        const char* text;
        const char* name;
    };
    // PRETTY_NAME wins over NAME. Without it NAME and VERSION are joined by a space, as in "Fedora
    // 39 (Workstation)". Quotes of both kinds and a carriage return are dropped, and a key has to
    // match in full, so PRETTY_NAMES gives no name.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nVERSION=\"39 (Workstation)\"\n", "Fedora 39 (Workstation)"},
        {"NAME='Arch Linux'\r\n", "Arch Linux"},
        {"PRETTY_NAME=\"A \\\"quoted\\\" name\"", "A \"quoted\" name"},
        {"PRETTY_NAMES=x\nID=debian\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::osReleaseProductName(c.text), c.name) << c.text;
    }
}

TEST(SystemQueries, ProductNameIsNeverEmpty) {
    EXPECT_FALSE(platform::windowsVersionName().empty());
}

TEST(SystemQueries, ModuleFolderIsTheTextBeforeTheLastSeparator) {
    // With no separator there is nothing to cut, and the whole text comes back.
    EXPECT_EQ(platform::directoryOfModulePath("x.exe"),
              vantor::filesystem::path::from_native("x.exe"));
    vantor::filesystem::path folder = platform::directoryOfModulePath(
        (vantor::filesystem::path::from_native("top") / "sub" / "x.exe").native());
    EXPECT_EQ(folder, vantor::filesystem::path::from_native("top") / "sub");
}

TEST(SystemQueries, ExecutableAndDataFoldersAreAbsolute) {
    vantor::filesystem::path executable = platform::executableDirectory();
    EXPECT_TRUE(executable.is_absolute()) << executable;
    EXPECT_FALSE(executable.components().empty());
    vantor::filesystem::path data = platform::localAppDataPath();
    EXPECT_TRUE(data.is_absolute()) << data;
}

}  // namespace
