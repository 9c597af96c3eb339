/*
 * Checks that the default filesystem links and finds a temporary directory.
 */
#include <gtest/gtest.h>

#include "common/src/utils/filesystem/default_filesystem.h"

TEST(Smoke, Builds) {
    std::error_code ec;
    EXPECT_FALSE(vantor::filesystem::default_filesystem().temp_directory_path(ec).empty());
}
