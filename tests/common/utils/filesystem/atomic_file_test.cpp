// Files replaced through a temporary file beside them, and the copies kept of
// files that could not be read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/src/utils/filesystem/atomic_file.h"
#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/unreadable_backup.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/common/utils/filesystem/links_known_missing.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::fault_injecting_filesystem;
using testing::FilesystemFixture;
using testing::links_known_missing;

using AtomicFileTest = FilesystemFixture<default_filesystem>;

TEST_F(AtomicFileTest, WriteFileAtomicCreatesOrReplacesTheTargetAndLeavesNoTemporary) {
    // Holds a zero byte, so the length comes from sizeof, less one for the closing null: 14 - 1 =
    // 13 bytes. The space after \xff matters too, since a hexadecimal escape runs on through any
    // hexadecimal digit, and "d" is one.
    const char raw[] = "binary\0\xff data";
    const std::string bytes(raw, sizeof raw - 1);
    EXPECT_TRUE(fs.write_file_atomic(temp / "fresh", bytes, ec)) << ec.message();
    EXPECT_FALSE(ec);
    // Far longer than its replacement, so that old bytes left behind the three new ones would
    // show.
    path existing = temp.write("existing", std::string(5000, 'o'));
    EXPECT_TRUE(fs.write_file_atomic(existing, "new", ec)) << ec.message();

    EXPECT_EQ(temp.read(temp / "fresh"), bytes);
    EXPECT_EQ(temp.read(existing), "new");
    EXPECT_EQ(temp.names(), (std::vector<std::string>{"existing", "fresh"}));
}

// "<start>." then twelve lower-case hexadecimal digits, then the end.
bool isUniqueName(const std::string& name, const std::string& start, const std::string& end) {
    // The length is checked first, which keeps the subtraction for the end from wrapping below
    // zero and the digits from overlapping the suffix. For "cache" and "_tmp" it must be 5 + 1 +
    // 12 + 4 = 22. rfind at position 0 tests for the beginning alone.
    if (name.size() != start.size() + 1 + 12 + end.size() || name.rfind(start + ".", 0) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0) {
        return false;
    }
    const std::string digits = name.substr(start.size() + 1, 12);
    return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(AtomicFileTest, TheTemporaryFileHasAFreshNameEndingInTheGivenSuffix) {
    path target = temp.write("cache", "old");
    atomic_file file(fs, target, {.temporary_suffix = "_tmp"});
    EXPECT_TRUE(file.temporary().empty()) << "named only when created";
    ASSERT_TRUE(file.open(ec)) << ec.message();
    // The temporary has to lie in the target's own folder, because a rename can replace a file in
    // one step only within one filesystem.
    EXPECT_EQ(file.temporary().parent_path(), temp.root());
    EXPECT_TRUE(isUniqueName(file.temporary().filename(), "cache", "_tmp"))
        << file.temporary().filename();
    ASSERT_TRUE(file.write("first ", ec));
    ASSERT_TRUE(file.write("second", ec));
    EXPECT_TRUE(temp.has(file.temporary()));
    EXPECT_EQ(temp.read(target), "old") << "the target changes only on commit";
    ASSERT_TRUE(file.commit(ec)) << ec.message();
    EXPECT_EQ(temp.read(target), "first second");
    EXPECT_EQ(temp.names(), std::vector<std::string>{"cache"});
}

TEST_F(AtomicFileTest, ANamedTemporaryFileBeginsWithTheName) {
    path target = temp.write("profiles.json", "old");
    // The given name takes the place of the target's at the beginning, and the random part still
    // follows it, as in "profiles_tmp.json.0123456789ab". Two writers using the same name
    // therefore do not meet.
    atomic_file file(fs, target, {.temporary_name = "profiles_tmp.json"});
    ASSERT_TRUE(file.open(ec)) << ec.message();
    EXPECT_TRUE(isUniqueName(file.temporary().filename(), "profiles_tmp.json", ""))
        << file.temporary().filename();
    ASSERT_TRUE(file.write("new", ec));
    ASSERT_TRUE(file.commit(ec)) << ec.message();
    EXPECT_EQ(temp.read(target), "new");
    EXPECT_EQ(temp.names(), std::vector<std::string>{"profiles.json"});
}

// Files named like another writer's temporary file, such as the files of a
// release, are neither read, replaced nor removed by a writer of the target.
TEST_F(AtomicFileTest, FilesNamedLikeTemporariesAreLeftAsTheyAre) {
    path target = temp.write("data.bin", "old");
    for (const char* name : {"data.bin.tmp", "data.bin_tmp", "data.bin.placing",
                             "data.bin.unpacking", "data.bin.part", "data.bin.installing"}) {
        // Each of these files holds its own name as content, so the last loop can tell whether one
        // was replaced or mixed up with another.
        temp.write(name, name);
    }
    const std::vector<std::string> before = temp.names();
    for (const char* suffix : {".tmp", "_tmp", ".placing", ".unpacking", ".part", ".installing"}) {
        // Both ways out are tried for each suffix, a commit here and a discard below, since either
        // could take a file of the plain name with it.
        EXPECT_TRUE(fs.write_file_atomic(target, suffix, ec, {.temporary_suffix = suffix}))
            << suffix << ": " << ec.message();
        EXPECT_EQ(temp.read(target), suffix);
        atomic_file discarded(fs, target, {.temporary_suffix = suffix});
        ASSERT_TRUE(discarded.open(ec)) << ec.message();
        discarded.discard();
    }
    // The target and the six files beside it, with no temporary left from the six commits and six
    // discards.
    EXPECT_EQ(temp.names(), before);
    for (const char* name : {"data.bin.tmp", "data.bin_tmp", "data.bin.placing",
                             "data.bin.unpacking", "data.bin.part", "data.bin.installing"}) {
        EXPECT_EQ(temp.read(temp / name), name);
    }
}

TEST_F(AtomicFileTest, WritersOfOneTargetAtOnceEachHaveTheirOwnTemporary) {
    path target = temp / "shared";
    atomic_file first(fs, target);
    atomic_file second(fs, target);
    ASSERT_TRUE(first.open(ec)) << ec.message();
    ASSERT_TRUE(second.open(ec)) << ec.message();
    EXPECT_NE(first.temporary(), second.temporary());
    ASSERT_TRUE(first.write("first", ec));
    ASSERT_TRUE(second.write("second", ec));
    // Committing the first writer must leave the second one's open temporary alone; the later
    // commit then replaces the whole target, so the last to commit wins.
    ASSERT_TRUE(first.commit(ec)) << ec.message();
    EXPECT_EQ(temp.read(target), "first");
    ASSERT_TRUE(second.commit(ec)) << ec.message();
    EXPECT_EQ(temp.read(target), "second") << "each commit places its own complete content";
    EXPECT_EQ(temp.names(), std::vector<std::string>{"shared"});
}

TEST_F(AtomicFileTest, CreatingNewRefusesAnyExistingEntryALinkIncluded) {
    path existing = temp.write("existing", "kept");
    // The "x" asks for exclusive creation: an existing entry makes the open fail instead of being
    // emptied, as "wb" alone would do.
    EXPECT_EQ(fs.open_file(existing, "wbx", ec), nullptr);
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(temp.read(existing), "kept");
    // Left out where links are known to be missing. A link counts as an existing entry itself, so
    // it is not followed to the file behind it.
    if (!links_known_missing()) {
        path link = temp / "link";
        ASSERT_TRUE(fs.create_symlink(existing, link, ec)) << ec.message();
        EXPECT_EQ(fs.open_file(link, "wbx", ec), nullptr);
        EXPECT_EQ(ec, std::errc::file_exists);
        EXPECT_EQ(temp.read(existing), "kept");
    }
    file_handle fresh = fs.open_file(temp / "fresh", "wbx", ec);
    ASSERT_NE(fresh, nullptr) << ec.message();
    EXPECT_TRUE(fs.write_file(fresh, "new", 3, ec));
    EXPECT_TRUE(fs.close_file(fresh, ec));
    EXPECT_EQ(temp.read(temp / "fresh"), "new");
}

TEST_F(AtomicFileTest, TextModeWritesLineEndsThatLoadFileReadsBack) {
    EXPECT_TRUE(fs.write_file_atomic(temp / "lines", "a\nb\n", ec, {.text_mode = true}));
    EXPECT_EQ(temp.read(temp / "lines"), "a\nb\n");
}

TEST_F(AtomicFileTest, AFileNotCommittedIsRemovedAndTheTargetKept) {
    path target = temp.write("target", "old");
    {
        // The inner block ends the writer's life without a commit, and its destructor has to
        // remove the half-written temporary.
        atomic_file file(fs, target);
        ASSERT_TRUE(file.open(ec));
        ASSERT_TRUE(file.write("half of it", ec));
    }
    EXPECT_EQ(temp.read(target), "old");
    EXPECT_EQ(temp.names(), std::vector<std::string>{"target"});

    atomic_file discarded(fs, target);
    ASSERT_TRUE(discarded.open(ec));
    discarded.discard();
    EXPECT_EQ(temp.names(), std::vector<std::string>{"target"});
    // After a discard there is nothing left to place, so commit reports failure and does not touch
    // the target.
    EXPECT_FALSE(discarded.commit(ec));
    EXPECT_EQ(temp.read(target), "old");
}

TEST_F(AtomicFileTest, ATargetThatCannotBeReplacedStaysAsItWas) {
    // A folder with something in it cannot be replaced by a file. The failure comes after the
    // temporary was made, if at all, so the listing below also proves that none stays behind.
    path folder = temp.mkdir("folder");
    temp.write("folder/inside", "kept");
    EXPECT_FALSE(fs.write_file_atomic(folder, "text", ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(temp.read(temp / "folder/inside"), "kept");
    EXPECT_EQ(temp.names(), std::vector<std::string>{"folder"});

    // A missing parent folder is an error and is not created on the way.
    EXPECT_FALSE(fs.write_file_atomic(temp / "missing/target", "text", ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(temp.has(temp / "missing"));

    EXPECT_FALSE(fs.write_file_atomic(path(), "text", ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
}

TEST_F(AtomicFileTest, AFailureAtAnyStepLeavesTheOldFileAndNoTemporary) {
    path target = temp.write("target", "original");
    for (const char* failing : {"open_file", "write_file", "flush_file", "close_file", "rename"}) {
        // A new wrapper for each step, because a failure set without a count lasts and would
        // otherwise add up with the next one.
        fault_injecting_filesystem faulty{fs};
        faulty.fail(failing, std::errc::no_space_on_device);
        std::error_code error;
        EXPECT_FALSE(faulty.write_file_atomic(target, std::string(70000, 'n'), error)) << failing;
        // The caller gets the error of the step that failed, not one from clearing up the
        // temporary afterwards.
        EXPECT_EQ(error, std::errc::no_space_on_device) << failing;
        EXPECT_EQ(temp.read(target), "original") << failing;
        EXPECT_EQ(temp.names(), std::vector<std::string>{"target"}) << failing;
    }
}

TEST_F(AtomicFileTest, TheWriteIsFlushedBeforeTheRename) {
    fault_injecting_filesystem faulty{fs};
    EXPECT_TRUE(faulty.write_file_atomic(temp / "target", "text", ec)) << ec.message();
    // The counts say that each step happens once. Their order shows in the test above: when
    // flush_file fails the target still holds the old text, so the rename cannot have come first.
    EXPECT_EQ(faulty.calls("flush_file"), 1);
    EXPECT_EQ(faulty.calls("rename"), 1);
}

using UnreadableBackupTest = FilesystemFixture<default_filesystem>;

TEST_F(UnreadableBackupTest, EachBackupTakesTheFirstFreeNumber) {
    path file = temp.write("launcher_profiles.json", "{ broken");
    // Builds the name from the file and the number alone; no backup has to exist for it, nor do
    // the lower numbers.
    EXPECT_EQ(unreadable_backup_path(file, 3), temp / "launcher_profiles.json.unreadable-3");

    EXPECT_EQ(backup_unreadable_file(fs, file, ec), temp / "launcher_profiles.json.unreadable-1");
    EXPECT_FALSE(ec);
    temp.write("launcher_profiles.json", "{ broken again");
    // Number 1 is taken by the first backup and must not be overwritten, so the second broken text
    // goes to number 2.
    EXPECT_EQ(backup_unreadable_file(fs, file, ec), temp / "launcher_profiles.json.unreadable-2");
    EXPECT_EQ(temp.read(temp / "launcher_profiles.json.unreadable-1"), "{ broken");
    EXPECT_EQ(temp.read(temp / "launcher_profiles.json.unreadable-2"), "{ broken again");

    // With no file to copy, the result is an empty path and the reason is in the error code.
    EXPECT_TRUE(backup_unreadable_file(fs, temp / "missing", ec).empty());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(UnreadableBackupTest, TheKeeperCopiesOnceBeforeTheFirstOverwrite) {
    path file = temp.write("settings.json", "not json");
    unreadable_file_keeper keeper;
    EXPECT_TRUE(keeper.before_overwrite(fs, ec)) << "nothing pending: nothing to keep";
    // The order for a caller: mark the file when reading it fails, call before_overwrite ahead of
    // the save, and write only if that returned true.
    keeper.mark_unreadable(file);

    ASSERT_TRUE(keeper.before_overwrite(fs, ec)) << ec.message();
    EXPECT_EQ(keeper.backup(), temp / "settings.json.unreadable-1");
    ASSERT_TRUE(fs.write_file_atomic(file, "{}", ec));
    // The copy is made once per mark. A second one would keep the "{}" just written, as
    // unreadable-2, though it was never unreadable.
    EXPECT_TRUE(keeper.before_overwrite(fs, ec));
    EXPECT_FALSE(temp.has(temp / "settings.json.unreadable-2"));
    EXPECT_EQ(temp.read(keeper.backup()), "not json");
}

TEST_F(UnreadableBackupTest, AFailedBackupForbidsTheOverwriteUntilOneIsMade) {
    path file = temp.write("settings.json", "not json");
    fault_injecting_filesystem faulty{fs};
    // The copy's write fails once: the disk is full.
    faulty.fail("write_file", std::errc::no_space_on_device, "", 1);
    unreadable_file_keeper keeper;
    keeper.mark_unreadable(file);
    EXPECT_FALSE(keeper.before_overwrite(faulty, ec));
    EXPECT_EQ(ec, std::errc::no_space_on_device);
    // The mark outlasts the failed copy; were it dropped, the next save would overwrite the one
    // remaining text.
    EXPECT_TRUE(keeper.is_pending());

    // The injected failure is used up, so this try succeeds. It still gets number 1, which shows
    // that the failed copy left no file under that name.
    EXPECT_TRUE(keeper.before_overwrite(faulty, ec)) << ec.message();
    EXPECT_EQ(temp.read(temp / "settings.json.unreadable-1"), "not json");
}

TEST_F(UnreadableBackupTest, AFileGoneBeforeTheSaveNeedsNoBackup) {
    unreadable_file_keeper keeper;
    keeper.mark_unreadable(temp / "gone.json");
    // There is nothing to lose, so the missing file, an error for backup_unreadable_file, lets the
    // save go on here and clears the mark.
    EXPECT_TRUE(keeper.before_overwrite(fs, ec));
    EXPECT_FALSE(keeper.is_pending());
    EXPECT_TRUE(keeper.backup().empty());
}

}  // namespace
}  // namespace vantor::filesystem
