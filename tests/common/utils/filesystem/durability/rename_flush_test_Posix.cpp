// A rename on Linux must leave the moved file's data on disk, as the write-
// through move does on Windows. Whether data reached the disk cannot be seen
// from a test, so this binary stands between the filesystem and fsync() and
// notes which file each call flushed, under the name it had at that moment.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace {

std::mutex flushedMutex;
std::vector<std::string> flushedNames;

std::string nameOfDescriptor(int fd) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

std::vector<std::string> takeFlushed() {
    std::lock_guard lock(flushedMutex);
    std::vector<std::string> taken;
    taken.swap(flushedNames);
    return taken;
}

std::string realName(const vantor::filesystem::path& p) {
    char resolved[PATH_MAX];
    return ::realpath(p.native().c_str(), resolved) != nullptr ? std::string(resolved)
                                                               : std::string();
}

}  // namespace

extern "C" int fsync(int fd) {
    using fsync_function = int (*)(int);
    static const auto next = reinterpret_cast<fsync_function>(::dlsym(RTLD_NEXT, "fsync"));
    {
        std::lock_guard lock(flushedMutex);
        flushedNames.push_back(nameOfDescriptor(fd));
    }
    return next(fd);
}

namespace vantor::filesystem {
namespace {

TEST(RenameFlush, TheFileIsFlushedUnderItsOldNameThenItsNewFolder) {
    base_filesystem& fs = default_filesystem();
    testing::TempFolder temp{fs};
    path from = temp.write("from", "data that must survive a power cut");
    temp.mkdir("into");
    path to = temp / "into/to";
    const std::string fromName = realName(from);
    ASSERT_FALSE(fromName.empty());
    takeFlushed();

    std::error_code ec;
    ASSERT_TRUE(fs.rename(from, to, ec)) << ec.message();
    EXPECT_EQ(takeFlushed(), (std::vector<std::string>{fromName, realName(temp / "into")}));
    EXPECT_EQ(temp.read(to), "data that must survive a power cut");
}

TEST(RenameFlush, AnAtomicWriteFlushesTheTemporaryFileThenTheFolder) {
    base_filesystem& fs = default_filesystem();
    testing::TempFolder temp{fs};
    path target = temp.write("target", "old");
    const std::string folderName = realName(temp.root());
    takeFlushed();

    std::error_code ec;
    ASSERT_TRUE(fs.write_file_atomic(target, "new", ec)) << ec.message();
    const std::vector<std::string> flushed = takeFlushed();
    ASSERT_FALSE(flushed.empty());
    const std::string temporaryStart = folderName + "/target.";
    EXPECT_EQ(flushed.front().rfind(temporaryStart, 0), 0u) << flushed.front();
    EXPECT_EQ(flushed.front().size(), temporaryStart.size() + 12 + 4) << flushed.front();
    EXPECT_EQ(flushed.front().substr(flushed.front().size() - 4), ".tmp") << flushed.front();
    EXPECT_EQ(flushed.back(), folderName);
    EXPECT_EQ(temp.read(target), "new");
}

}  // namespace
}  // namespace vantor::filesystem
