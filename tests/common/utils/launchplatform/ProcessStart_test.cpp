/*
 * Runs a child program whose arguments script its output, sleep and exit code, and checks what
 * startProcess reports with and without the one-second check.
 */
#include "common/src/utils/launchplatform/ProcessStart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/src/utils/filesystem/path.h"
#include "tests/common/utils/launchplatform/ChildPath.h"

namespace bootstrap {
namespace {

namespace fs = std::filesystem;
using vantor::filesystem::path;

path child() {
    return processChildPath();
}

TEST(ProcessStart, OneSecondCheckTellsAQuickFailureFromAStart) {
    const path folder = path::from_native(fs::temp_directory_path().string());
    EXPECT_TRUE(startProcess(child(), {"out:help", "exit:0"}, folder, true));
    // The child ends with an error within the second, so the start counts as failed.
    EXPECT_FALSE(startProcess(child(), {"exit:1"}, folder, true));
    // Still running after the second: taken as started, whatever comes later.
    EXPECT_TRUE(startProcess(child(), {"sleep:3000", "exit:3"}, folder, true));
    // A program that does not exist is a failed start too.
    EXPECT_FALSE(startProcess(child().parent_path() / "no-such-program", {}, folder, true));
    // With false there is no check of how the child fares.
    EXPECT_TRUE(startProcess(child(), {"sleep:10"}, folder, false));
}

}  // namespace
}  // namespace bootstrap
