// The composite operations and the recursive iteration when an underlying
// operation fails, through a fault-injecting wrapper over the real filesystem.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "common/src/utils/filesystem/unique_path.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::fault_injecting_filesystem;
using testing::TempFolder;

// Gives each test a folder on the real filesystem and a wrapper over it that can be told to fail.
// The folder has a filesystem object of its own, so faults set on fs do not reach the set-up or
// the checks made through temp.
class CompositeFaultsTest : public ::testing::Test {
protected:
    TempFolder temp{default_filesystem()};
    fault_injecting_filesystem fs{default_filesystem()};
    std::error_code ec;
};

TEST_F(CompositeFaultsTest, CopyFileKeepsTheTargetWhenWritingOrRenamingFails) {
    path source = temp.write("source", std::string(50000, 's'));
    path target = temp.write("target", "original");
    for (const char* failing : {"write_file", "close_file", "rename"}) {
        fault_injecting_filesystem faulty{default_filesystem()};
        faulty.fail(failing, std::errc::no_space_on_device);
        // The target exists already, and with false as the third argument that is no error in
        // itself, so the copy gets as far as the injected failure.
        EXPECT_FALSE(faulty.copy_file(source, target, false, ec)) << failing;
        EXPECT_EQ(ec, std::errc::no_space_on_device) << failing;
        EXPECT_EQ(temp.read(target), "original") << failing;
        // Shows that the partly written copy was removed as well, whichever step failed.
        EXPECT_EQ(temp.names(), (std::vector<std::string>{"source", "target"})) << failing;
    }
}

TEST_F(CompositeFaultsTest, CopyFileStopsOnAReadError) {
    path source = temp.write("source", "data");
    fs.fail("read_file", std::errc::io_error);
    EXPECT_FALSE(fs.copy_file(source, temp / "target", false, ec));
    EXPECT_EQ(ec, std::errc::io_error);
    // A failed read must not leave a short or empty target that looks like a finished copy.
    EXPECT_EQ(temp.names(), std::vector<std::string>{"source"});
}

TEST_F(CompositeFaultsTest, RemoveAllGoesOnPastALockedFileAndReportsIt) {
    temp.write("tree/a/locked", "x");
    temp.write("tree/a/other", "x");
    temp.write("tree/b/deep/file", "x");
    temp.write("tree/top", "x");
    // The last argument limits the fault to the entry of that name; the other files can be
    // removed.
    fs.fail("remove_file", std::errc::device_or_resource_busy, "locked");

    EXPECT_FALSE(fs.remove_all(temp / "tree", ec));
    // The error is the locked file's own, though tree/a and tree have to stay too, since they are
    // not empty.
    EXPECT_EQ(ec, std::errc::device_or_resource_busy);
    EXPECT_TRUE(temp.has(temp / "tree/a/locked"));
    for (const char* gone : {"tree/a/other", "tree/b", "tree/top"}) {
        EXPECT_FALSE(temp.has(temp / gone)) << gone;
    }
}

TEST_F(CompositeFaultsTest, RemoveAllReportsAnUnlistableDirectory) {
    temp.write("tree/sub/file", "x");
    fs.fail("directory_iterator", std::errc::io_error, "sub");
    EXPECT_FALSE(fs.remove_all(temp / "tree", ec));
    EXPECT_EQ(ec, std::errc::io_error);
    // What could not be listed cannot be removed, and the caller is told so instead of getting a
    // success with files left.
    EXPECT_TRUE(temp.has(temp / "tree/sub/file"));
}

TEST_F(CompositeFaultsTest, SaveFileReportsAFailingWriteOrClose) {
    // Closing counts like writing, because buffered text may reach the disk only then, and a full
    // disk would show no earlier.
    for (const char* failing : {"write_file", "close_file"}) {
        fault_injecting_filesystem faulty{default_filesystem()};
        faulty.fail(failing, std::errc::no_space_on_device);
        EXPECT_EQ(save_file(faulty, temp / "file", "text"), std::errc::no_space_on_device)
            << failing;
    }
}

TEST_F(CompositeFaultsTest, LoadFileThatCannotBeReadLeavesTheTextAlone) {
    path file = temp.write("file", "content");
    for (const char* failing : {"file_size", "open_file", "read_file"}) {
        fault_injecting_filesystem faulty{default_filesystem()};
        faulty.fail(failing, std::errc::io_error);
        // Filled beforehand, so that clearing the text early or leaving part of the file in it
        // would show.
        std::string out = "kept";
        EXPECT_EQ(load_file(faulty, file, out), std::errc::io_error) << failing;
        EXPECT_EQ(out, "kept") << failing;
    }
}

TEST_F(CompositeFaultsTest, CreateDirectoriesStopsAtAStatusError) {
    fs.fail("status", std::errc::io_error, "b");
    EXPECT_FALSE(fs.create_directories(temp / "a/b/c", ec));
    EXPECT_EQ(ec, std::errc::io_error);
    // Even the outermost folder is not made: the missing parents are looked up before the first
    // one is created, so an error at "b" leaves nothing half done.
    EXPECT_FALSE(temp.has(temp / "a"));
}

TEST_F(CompositeFaultsTest, CreateDirectoriesOfARelativePathNeedsTheCurrentPath) {
    // A relative path is resolved against the current folder, so an error from that query ends the
    // call.
    fs.fail("current_path", std::errc::io_error);
    EXPECT_FALSE(fs.create_directories(path("rel"), ec));
    EXPECT_EQ(ec, std::errc::io_error);
}

TEST_F(CompositeFaultsTest, IterationSkipsAnUnopenableDirectoryOnceAndKeepsItsError) {
    temp.write("tree/a/hidden", "x");
    temp.write("tree/b/visible", "x");
    temp.write("tree/c", "x");
    fs.fail("directory_iterator", std::errc::io_error, "a");

    std::vector<path> seen;
    for (recursive_directory_iterator it(fs, temp / "tree", ec); !it.is_over(); ++it) {
        seen.push_back(it->path());
        // Four entries are expected; the limit turns a walk that keeps retrying the unopenable
        // folder into a failure instead of an endless loop.
        ASSERT_LT(seen.size(), 10u) << "the walk does not move on";
    }
    // The error survives the steps that follow it, so a caller can look at it once, after the
    // loop.
    EXPECT_EQ(ec, std::errc::io_error);
    // The order of entries in a folder is not fixed, hence the sort. "a" itself is among them;
    // just its content is skipped.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<path>{temp / "tree/a", temp / "tree/b", temp / "tree/b/visible",
                                       temp / "tree/c"}));
}

TEST_F(CompositeFaultsTest, IterationEndsOnAStatusError) {
    temp.write("tree/a", "x");
    temp.write("tree/b", "x");
    fs.fail("symlink_status", std::errc::io_error);
    recursive_directory_iterator it(fs, temp / "tree", ec);
    // Unlike a folder that cannot be opened, an entry whose status fails ends the walk, here
    // before the first entry is given out.
    EXPECT_TRUE(it.is_over());
    EXPECT_EQ(ec, std::errc::io_error);
}

TEST_F(CompositeFaultsTest, SymlinkDetailsByDefaultKeepEachQuerysOwnError) {
    path file = temp.write("file", "12345");
    fs.fail("last_write_time", std::errc::io_error);
    entry_details details = fs.symlink_details(file, ec);
    // The code passed in speaks for the status alone; size and time each carry their own error
    // inside the details.
    EXPECT_FALSE(ec);
    EXPECT_EQ(details.status.type, file_type::regular);
    EXPECT_EQ(details.size, 5u);
    EXPECT_EQ(details.last_write_error, std::errc::io_error);

    // A failed size leaves the time unasked; a failed status leaves both.
    fault_injecting_filesystem sizeless{default_filesystem()};
    sizeless.fail("file_size", std::errc::permission_denied);
    details = sizeless.symlink_details(file, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(details.size_error, std::errc::permission_denied);
    EXPECT_EQ(sizeless.calls("last_write_time"), 0);

    fault_injecting_filesystem statusless{default_filesystem()};
    statusless.fail("symlink_status", std::errc::io_error);
    details = statusless.symlink_details(file, ec);
    EXPECT_EQ(ec, std::errc::io_error);
    // Without a status the type says status_error, and neither of the other two queries is made.
    EXPECT_EQ(details.status.type, file_type::status_error);
    EXPECT_EQ(statusless.calls("file_size") + statusless.calls("last_write_time"), 0);
}

TEST_F(CompositeFaultsTest, IterationForDetailsGoesOnPastAFileWithoutSize) {
    temp.write("tree/a", "x");
    temp.write("tree/sub/b", "yy");
    fs.fail("file_size", std::errc::io_error, "a");
    std::vector<std::pair<path, entry_details>> seen;
    for (recursive_directory_iterator it(fs, temp / "tree", ec, entry_query::details);
         !it.is_over(); ++it) {
        // Takes a copy of the details the iterator collected for this entry, because the next step
        // moves it on.
        seen.emplace_back(it->path(), it->taken());
    }
    // The missing size is noted in the entry of "a" and does not count as an error of the walk.
    EXPECT_FALSE(ec) << ec.message();
    // Sorted by path alone, which gives tree/a, tree/sub and tree/sub/b at the indexes 0, 1 and 2
    // used below.
    std::sort(seen.begin(), seen.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second.size_error, std::errc::io_error);
    EXPECT_EQ(seen[1].second.status.type, file_type::directory);
    EXPECT_EQ(seen[2].second.size, 2u);
    EXPECT_FALSE(seen[2].second.last_write_error);
}

TEST_F(CompositeFaultsTest, UniqueDirectoryTriesANewNameWhenOneIsTaken) {
    fs.fail("create_directory_exclusive", std::errc::file_exists, "", 3);
    path made = create_unique_directory(fs, temp.root(), "%%%%-%%%%", ec);
    ASSERT_FALSE(made.empty()) << ec.message();
    // The first three calls are told that the name is taken and the fourth goes through; failed
    // calls are counted too.
    EXPECT_EQ(fs.calls("create_directory_exclusive"), 4);
    EXPECT_EQ(fs.status(made, ec).type, file_type::directory);
}

TEST_F(CompositeFaultsTest, UniqueDirectoryGivesUpOnOtherErrorsAndEndlessCollisions) {
    // Set without a count, so every name seems taken. The tries must be limited, and the last
    // reason is reported together with an empty path.
    fs.fail("create_directory_exclusive", std::errc::file_exists);
    EXPECT_EQ(create_unique_directory(fs, temp.root(), "%%%%", ec), path());
    EXPECT_EQ(ec, std::errc::file_exists);

    fault_injecting_filesystem denied{default_filesystem()};
    denied.fail("create_directory_exclusive", std::errc::read_only_file_system);
    EXPECT_EQ(create_unique_directory(denied, temp.root(), "%%%%", ec), path());
    EXPECT_EQ(ec, std::errc::read_only_file_system);
    // A new name would not help against a read-only filesystem, so a single try is enough; only
    // file_exists leads to another.
    EXPECT_EQ(denied.calls("create_directory_exclusive"), 1);
}

}  // namespace
}  // namespace vantor::filesystem
