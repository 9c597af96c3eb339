// The platform's swap steps on real files: backup, install, removal, and a
// failed install followed by the restore.
#include "Patchwell/updater/SwapSteps.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/Patchwell/updater/SwapFolder.h"

namespace patchwell {
namespace {

namespace fs = std::filesystem;

class SwapStepsTest : public SwapFolderTest {
protected:
    // The base fixture has already written both programs when this member is built, and each test
    // works on steps made for it alone.
    std::unique_ptr<SwapSteps> steps_ =
        platformSwapSteps(vantor::filesystem::default_bootstrap_filesystem());
};

TEST_F(SwapStepsTest, BackupInstallAndRemovalSwapThePrograms) {
    ASSERT_TRUE(steps_->backup(at("launcher"), at("launcher.backup")));
    EXPECT_EQ(readFile(folder_ / "launcher.backup"), "old");
    ASSERT_TRUE(steps_->install(at("launcher.tmp"), at("launcher")));
    EXPECT_EQ(readFile(folder_ / "launcher"), "new");
    EXPECT_FALSE(fs::exists(folder_ / "launcher.tmp"));
    ASSERT_TRUE(steps_->removeBackup(at("launcher.backup")));
    EXPECT_FALSE(fs::exists(folder_ / "launcher.backup"));
    EXPECT_EQ(steps_->lastError(), 0u);
}

TEST_F(SwapStepsTest, AFailedInstallIsUndoneByTheRestore) {
    ASSERT_TRUE(steps_->backup(at("launcher"), at("launcher.backup")));
    // The fixture never makes missing.tmp, so the install fails after a good backup, which is the
    // state a restore has to repair.
    EXPECT_FALSE(steps_->install(at("missing.tmp"), at("launcher")));
    EXPECT_NE(steps_->lastError(), 0u);
    ASSERT_TRUE(steps_->restore(at("launcher.backup"), at("launcher")));
    EXPECT_EQ(readFile(folder_ / "launcher"), "old");
    // A restore that moves the backup and one that copies it both pass here. Only a removal that
    // reports success while the file is still there fails, and && looks for the file only after
    // such a report.
    EXPECT_FALSE(steps_->removeBackup(at("launcher.backup")) &&
                 fs::exists(folder_ / "launcher.backup"));
}

}  // namespace
}  // namespace patchwell
