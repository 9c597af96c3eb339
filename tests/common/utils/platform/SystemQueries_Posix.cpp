/*
 * Compares the platform queries with what the system itself offers: the /proc link of the running
 * program, environment variables, captured standard error and /etc/os-release.
 */
#include "common/src/utils/platform/SystemQueries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(SystemQueriesPosix, ExecutableDirectoryIsTheFolderOfThisProgram) {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::executableDirectory().native(), self.parent_path().string());
}

TEST(SystemQueriesPosix, LocalDataFolderFollowsXdgDataHomeAndIsCreated) {
    char pattern[] = "/tmp/data_home_XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern has to be a writable array and names
    // the real folder from here on.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string wanted = std::string(pattern) + "/nested/share";
    ::setenv("XDG_DATA_HOME", wanted.c_str(), 1);
    EXPECT_EQ(platform::localAppDataPath().native(), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    ::setenv("HOME", pattern, 1);
    // A relative XDG_DATA_HOME counts as if it were unset, so the answer falls back to
    // .local/share under HOME.
    EXPECT_EQ(platform::localAppDataPath().native(), std::string(pattern) + "/.local/share");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(pattern);
}

TEST(SystemQueriesPosix, MessageBoxGoesToStandardErrorUnderItsTitle) {
    testing::internal::CaptureStderr();
    platform::showMessageBox(
        "Failed to initialize networking (no usable libcurl found), the program will exit.",
        "Fatal Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Fatal Error: Failed to initialize networking (no usable libcurl found), the program "
              "will exit.\n");
}

TEST(SystemQueriesPosix, ProductNameComesFromOsRelease) {
    // The name differs between machines, so the test only rules out the text given when no name
    // was found.
    EXPECT_NE(platform::windowsVersionName(), "Windows unknown version")
        << "this machine has /etc/os-release";
}

}  // namespace
