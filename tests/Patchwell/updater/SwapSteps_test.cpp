// The platform's swap steps on real files: backup, install, removal, and a
// failed install followed by the restore.
#include "Patchwell/updater/SwapSteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/src/utils/filesystem/default_filesystem.h"

namespace patchwell {
namespace {

namespace fs = std::filesystem;
using vantor::filesystem::path;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SwapStepsTest : public ::testing::Test {
protected:
    SwapStepsTest()
        : folder_(fs::temp_directory_path() /
                  ("swap-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "launcher", std::ios::binary) << "old";
        std::ofstream(folder_ / "launcher.tmp", std::ios::binary) << "new";
    }
    ~SwapStepsTest() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    path at(const std::string& name) const { return path::from_native((folder_ / name).string()); }

    fs::path folder_;
    std::unique_ptr<SwapSteps> steps_ =
        platformSwapSteps(vantor::filesystem::default_bootstrap_filesystem());
};

TEST_F(SwapStepsTest, BackupInstallAndRemovalSwapThePrograms) {
    ASSERT_TRUE(steps_->backup(at("launcher"), at("launcher.backup")));
    EXPECT_EQ(read(folder_ / "launcher.backup"), "old");
    ASSERT_TRUE(steps_->install(at("launcher.tmp"), at("launcher")));
    EXPECT_EQ(read(folder_ / "launcher"), "new");
    EXPECT_FALSE(fs::exists(folder_ / "launcher.tmp"));
    ASSERT_TRUE(steps_->removeBackup(at("launcher.backup")));
    EXPECT_FALSE(fs::exists(folder_ / "launcher.backup"));
    EXPECT_EQ(steps_->lastError(), 0u);
}

TEST_F(SwapStepsTest, AFailedInstallIsUndoneByTheRestore) {
    ASSERT_TRUE(steps_->backup(at("launcher"), at("launcher.backup")));
    EXPECT_FALSE(steps_->install(at("missing.tmp"), at("launcher")));
    EXPECT_NE(steps_->lastError(), 0u);
    ASSERT_TRUE(steps_->restore(at("launcher.backup"), at("launcher")));
    EXPECT_EQ(read(folder_ / "launcher"), "old");
    EXPECT_FALSE(steps_->removeBackup(at("launcher.backup")) &&
                 fs::exists(folder_ / "launcher.backup"));
}

}  // namespace
}  // namespace patchwell
