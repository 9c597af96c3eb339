/*
 * Checks the description of the running host, and that the separators follow from the OS name and
 * not from the build platform.
 */
#include "launcher/core/game/launch/SystemIdentity.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

TEST(SystemIdentityTest, HostIsDescribedAsLinux) {
    const launch::SystemIdentity& host = launch::hostSystemIdentity();
    EXPECT_EQ(host.osName, "linux");
    EXPECT_TRUE(std::regex_match(host.osVersion, std::regex(R"(\d+\.\d+)"))) << host.osVersion;
    EXPECT_TRUE(host.arch == "x86" || host.arch == "x86_64" || host.arch == "arm64") << host.arch;
    EXPECT_EQ(host.pathSeparator(), '/');
    EXPECT_EQ(host.classpathSeparator(), ":");
    // Compares addresses: repeated calls must return the same object, so callers can keep the
    // reference.
    EXPECT_EQ(&host, &launch::hostSystemIdentity());
}

TEST(SystemIdentityTest, WindowsForms) {
    const launch::SystemIdentity windows{"windows", "10.0", "x86"};
    EXPECT_EQ(windows.pathSeparator(), '\\');
    EXPECT_EQ(windows.classpathSeparator(), ";");
}

}  // namespace
