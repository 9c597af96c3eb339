/*
 * Points XDG_CONFIG_HOME at a fresh temporary folder while the object lives, so the subkey can be
 * a constant: each folder starts out empty.
 */
#include "tests/common/utils/platform/TestRegistryPlace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

TestRegistryPlace::TestRegistryPlace() {
    char pattern[] = "/tmp/registry_test_XXXXXX";
    EXPECT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    subkey_ = u"Software\\VantorTests\\Place";
}

TestRegistryPlace::~TestRegistryPlace() {
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(folder_);
}
