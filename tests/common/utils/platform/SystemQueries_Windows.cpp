#include "common/src/utils/platform/SystemQueries.h"

#include <gtest/gtest.h>

namespace {

using vantor::filesystem::path;

TEST(SystemQueriesWindows, ModuleFolderKeepsTheDriveRoot) {
    EXPECT_EQ(platform::directoryOfModulePath("C:\\a\\b\\x.exe"), path::from_native("C:\\a\\b"));
    EXPECT_EQ(platform::directoryOfModulePath("C:/a/b\\x.exe"), path::from_native("C:\\a\\b"));
    EXPECT_EQ(platform::directoryOfModulePath("\\\\server\\share\\x.exe"),
              path::from_native("\\\\server\\share"));
}

}  // namespace
