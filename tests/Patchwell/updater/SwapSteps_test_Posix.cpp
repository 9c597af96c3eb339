// The swap steps' install across file systems, where the new program is
// copied beside the old one and renamed over it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Patchwell/updater/SwapSteps.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/Patchwell/updater/SwapFolder.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"

namespace patchwell {
namespace {

namespace fs = std::filesystem;

// Several read chunks long, so a read can fail partway.
const std::string kNewProgram(300 * 1024, 'n');

// Renames onto "launcher" fail once as a move to another file system does,
// and reads after the first `goodReads` fail.
class OtherFileSystem : public vantor::filesystem::testing::fault_injecting_filesystem {
public:
    OtherFileSystem(base_filesystem& inner, int goodReads)
        : fault_injecting_filesystem(inner), goodReads_(goodReads) {
        fail("rename", std::errc::cross_device_link, "launcher", 1);
    }

    bool read_file(vantor::filesystem::file_handle handle, std::string& out, std::size_t maxBytes,
                   std::error_code& ec) override {
        if (goodReads_ >= 0 && reads_++ >= goodReads_) {
            ec = std::make_error_code(std::errc::io_error);
            return false;
        }
        return fault_injecting_filesystem::read_file(handle, out, maxBytes, ec);
    }

private:
    const int goodReads_;
    std::atomic<int> reads_{0};
};

class CrossDeviceInstallTest : public SwapFolderTest {
protected:
    CrossDeviceInstallTest() : SwapFolderTest(kNewProgram) {}

    // What the folder holds besides the two programs.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name != "launcher" && name != "launcher.tmp") {
                names.push_back(name);
            }
        }
        return names;
    }
};

TEST_F(CrossDeviceInstallTest, ACompleteCopyReplacesTheProgram) {
    OtherFileSystem other(vantor::filesystem::default_bootstrap_filesystem(), -1);
    auto steps = platformSwapSteps(other);
    ASSERT_TRUE(steps->install(at("launcher.tmp"), at("launcher")));
    EXPECT_EQ(other.calls("rename"), 2) << "the move, then the copy's rename";
    EXPECT_TRUE(readFile(folder_ / "launcher") == kNewProgram);
    EXPECT_NE(fs::status(folder_ / "launcher").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_FALSE(fs::exists(folder_ / "launcher.tmp"));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(CrossDeviceInstallTest, AReadThatFailsPartwayKeepsTheOldProgram) {
    OtherFileSystem other(vantor::filesystem::default_bootstrap_filesystem(), 1);
    auto steps = platformSwapSteps(other);
    EXPECT_FALSE(steps->install(at("launcher.tmp"), at("launcher")));
    EXPECT_EQ(steps->lastError(), static_cast<std::uint32_t>(EIO));
    EXPECT_TRUE(readFile(folder_ / "launcher") == "old") << "the old program was replaced";
    EXPECT_TRUE(readFile(folder_ / "launcher.tmp") == kNewProgram) << "the new program was lost";
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "a partial copy was left";
}

}  // namespace
}  // namespace patchwell
