// Files replaced through a temporary file beside them, and the copies kept of
// files that could not be read.

#include <gtest/gtest.h>

#include <string>

#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::fault_injecting_filesystem;
using testing::FilesystemFixture;

using AtomicFileTest = FilesystemFixture<default_filesystem>;

TEST_F(AtomicFileTest, WriteFileAtomicCreatesOrReplacesTheTargetAndLeavesNoTemporary) {
    const char raw[] = "binary\0\xff data";
    const std::string bytes(raw, sizeof raw - 1);
    EXPECT_TRUE(fs.write_file_atomic(temp / "fresh", bytes, ec)) << ec.message();
    EXPECT_FALSE(ec);
    path existing = temp.write("existing", std::string(5000, 'o'));
    EXPECT_TRUE(fs.write_file_atomic(existing, "new", ec)) << ec.message();

    EXPECT_EQ(temp.read(temp / "fresh"), bytes);
    EXPECT_EQ(temp.read(existing), "new");
    EXPECT_FALSE(temp.has(temp / "fresh.tmp"));
    EXPECT_FALSE(temp.has(temp / "existing.tmp"));
}

TEST_F(AtomicFileTest, TheTemporaryFileTakesTheGivenSuffix) {
    path target = temp.write("cache", "old");
    atomic_file file(fs, target, {.temporary_suffix = "_tmp"});
    EXPECT_EQ(file.temporary(), temp / "cache_tmp");
    ASSERT_TRUE(file.open(ec)) << ec.message();
    ASSERT_TRUE(file.write("first ", ec));
    ASSERT_TRUE(file.write("second", ec));
    EXPECT_TRUE(temp.has(temp / "cache_tmp"));
    EXPECT_EQ(temp.read(target), "old") << "the target changes only on commit";
    ASSERT_TRUE(file.commit(ec)) << ec.message();
    EXPECT_EQ(temp.read(target), "first second");
    EXPECT_FALSE(temp.has(temp / "cache_tmp"));
}

TEST_F(AtomicFileTest, ANamedTemporaryFileReplacesTheSuffix) {
    path target = temp.write("profiles.json", "old");
    atomic_file file(fs, target, {.temporary_name = "profiles_tmp.json"});
    EXPECT_EQ(file.temporary(), temp / "profiles_tmp.json");
    ASSERT_TRUE(file.open(ec)) << ec.message();
    ASSERT_TRUE(file.write("new", ec));
    ASSERT_TRUE(file.commit(ec)) << ec.message();
    EXPECT_EQ(temp.read(target), "new");
    EXPECT_FALSE(temp.has(temp / "profiles_tmp.json"));
}

TEST_F(AtomicFileTest, TextModeWritesLineEndsThatLoadFileReadsBack) {
    EXPECT_TRUE(fs.write_file_atomic(temp / "lines", "a\nb\n", ec, {.text_mode = true}));
    EXPECT_EQ(temp.read(temp / "lines"), "a\nb\n");
}

TEST_F(AtomicFileTest, AFileNotCommittedIsRemovedAndTheTargetKept) {
    path target = temp.write("target", "old");
    {
        atomic_file file(fs, target);
        ASSERT_TRUE(file.open(ec));
        ASSERT_TRUE(file.write("half of it", ec));
    }
    EXPECT_EQ(temp.read(target), "old");
    EXPECT_FALSE(temp.has(temp / "target.tmp"));

    atomic_file discarded(fs, target);
    ASSERT_TRUE(discarded.open(ec));
    discarded.discard();
    EXPECT_FALSE(temp.has(temp / "target.tmp"));
    EXPECT_FALSE(discarded.commit(ec));
    EXPECT_EQ(temp.read(target), "old");
}

TEST_F(AtomicFileTest, ATargetThatCannotBeReplacedStaysAsItWas) {
    path folder = temp.mkdir("folder");
    temp.write("folder/inside", "kept");
    EXPECT_FALSE(fs.write_file_atomic(folder, "text", ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(temp.read(temp / "folder/inside"), "kept");
    EXPECT_FALSE(temp.has(temp / "folder.tmp"));

    EXPECT_FALSE(fs.write_file_atomic(temp / "missing/target", "text", ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(temp.has(temp / "missing"));

    EXPECT_FALSE(fs.write_file_atomic(path(), "text", ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
}

TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
    path target = temp.write("target", "original");
    for (const char* failing : {"open_file", "write_file", "flush_file", "close_file", "rename"}) {
        fault_injecting_filesystem faulty{fs};
        faulty.fail(failing, std::errc::no_space_on_device);
        std::error_code error;
        EXPECT_FALSE(faulty.write_file_atomic(target, std::string(70000, 'n'), error)) << failing;
        EXPECT_EQ(error, std::errc::no_space_on_device) << failing;
        EXPECT_EQ(temp.read(target), "original") << failing;
        EXPECT_FALSE(temp.has(temp / "target.tmp")) << failing;
    }
}

TEST_F(AtomicFileTest, TheWriteIsFlushedBeforeTheRename) {
    fault_injecting_filesystem faulty{fs};
    EXPECT_TRUE(faulty.write_file_atomic(temp / "target", "text", ec)) << ec.message();
    EXPECT_EQ(faulty.calls("flush_file"), 1);
    EXPECT_EQ(faulty.calls("rename"), 1);
}

using UnreadableBackupTest = FilesystemFixture<default_filesystem>;

TEST_F(UnreadableBackupTest, EachBackupTakesTheFirstFreeNumber) {
    path file = temp.write("launcher_profiles.json", "{ broken");
    EXPECT_EQ(unreadable_backup_path(file, 3), temp / "launcher_profiles.json.unreadable-3");

    EXPECT_EQ(backup_unreadable_file(fs, file, ec), temp / "launcher_profiles.json.unreadable-1");
    EXPECT_FALSE(ec);
    temp.write("launcher_profiles.json", "{ broken again");
    EXPECT_EQ(backup_unreadable_file(fs, file, ec), temp / "launcher_profiles.json.unreadable-2");
    EXPECT_EQ(temp.read(temp / "launcher_profiles.json.unreadable-1"), "{ broken");
    EXPECT_EQ(temp.read(temp / "launcher_profiles.json.unreadable-2"), "{ broken again");

    EXPECT_TRUE(backup_unreadable_file(fs, temp / "missing", ec).empty());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(UnreadableBackupTest, TheKeeperCopiesOnceBeforeTheFirstOverwrite) {
    path file = temp.write("settings.json", "not json");
    unreadable_file_keeper keeper;
    EXPECT_TRUE(keeper.before_overwrite(fs, ec)) << "nothing pending: nothing to keep";
    keeper.mark_unreadable(file);

    ASSERT_TRUE(keeper.before_overwrite(fs, ec)) << ec.message();
    EXPECT_EQ(keeper.backup(), temp / "settings.json.unreadable-1");
    ASSERT_TRUE(fs.write_file_atomic(file, "{}", ec));
    EXPECT_TRUE(keeper.before_overwrite(fs, ec));
    EXPECT_FALSE(temp.has(temp / "settings.json.unreadable-2"));
    EXPECT_EQ(temp.read(keeper.backup()), "not json");
}

TEST_F(UnreadableBackupTest, AFailedBackupForbidsTheOverwriteUntilOneIsMade) {
    path file = temp.write("settings.json", "not json");
    fault_injecting_filesystem faulty{fs};
    faulty.fail("open_file", std::errc::no_space_on_device, "settings.json.unreadable-1.tmp", 1);
    unreadable_file_keeper keeper;
    keeper.mark_unreadable(file);
    EXPECT_FALSE(keeper.before_overwrite(faulty, ec));
    EXPECT_EQ(ec, std::errc::no_space_on_device);
    EXPECT_TRUE(keeper.is_pending());

    EXPECT_TRUE(keeper.before_overwrite(faulty, ec)) << ec.message();
    EXPECT_EQ(temp.read(temp / "settings.json.unreadable-1"), "not json");
}

TEST_F(UnreadableBackupTest, AFileGoneBeforeTheSaveNeedsNoBackup) {
    unreadable_file_keeper keeper;
    keeper.mark_unreadable(temp / "gone.json");
    EXPECT_TRUE(keeper.before_overwrite(fs, ec));
    EXPECT_FALSE(keeper.is_pending());
    EXPECT_TRUE(keeper.backup().empty());
}

}  // namespace
}  // namespace vantor::filesystem
