// What only the POSIX implementation does: the POSIX text form as the native
// one, errno classification, owner-only unique folders and special files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/posix_filesystem_Posix.h"
#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "common/src/utils/filesystem/unique_path.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::TempFolder;

using PosixFilesystemTest = testing::FilesystemFixture<default_filesystem>;

TEST(PosixPaths, TheNativeFormIsThePosixForm) {
    path p = path::from_native("/home/user name/x");
    EXPECT_EQ(p.root(), "/");
    // A blank is part of a name here and separates nothing; it only brings in the quotes when the
    // path is streamed.
    EXPECT_EQ(p.components(), (path::component_list{"home", "user name", "x"}));
    EXPECT_EQ(p.native(), "/home/user name/x");
    std::ostringstream out;
    out << p;
    EXPECT_EQ(out.str(), "'/home/user name/x'");
    // A generic text names the same file, whatever its root became.
    EXPECT_EQ(path("/home/x").native(), "/home/x");
    // Backslash and colon are ordinary characters in a POSIX name, so this is one relative
    // component.
    EXPECT_EQ(path::from_native("C:\\x").components(), (path::component_list{"C:\\x"}));
}

TEST(PosixPaths, DotDotLeavesAFolderRootButNotADrive) {
    // The generic rule reads "/tmp/x" as root "tmp", which on POSIX is really a folder below "/".
    // The native rule gives root "/", and a drive is no folder either.
    EXPECT_TRUE(path("/tmp/x").has_folder_root());
    EXPECT_FALSE(path::from_native("/tmp/x").has_folder_root());
    EXPECT_FALSE(path::from_windows("C:\\x").has_folder_root());
    // The ".." steps out of the folder root tmp and lands on "/", so the result has the native
    // root.
    EXPECT_EQ(path("/tmp/../x").lexically_normal(), path::from_native("/x"));
    // The first ".." leaves tmp; the second is already at "/" and is dropped.
    EXPECT_EQ(path("/tmp/../../x").lexically_normal(), path::from_native("/x"));
    EXPECT_EQ(path("/tmp/a/../x").lexically_normal(), path("/tmp/x"));
    EXPECT_EQ(path::from_windows("C:\\..\\x").lexically_normal(), path::from_windows("C:\\x"));
    // The same file with tmp moved from the root to the front of the components.
    EXPECT_EQ(path("/tmp/x").with_native_root(), path::from_native("/tmp/x"));
}

TEST_F(PosixFilesystemTest, CanonicalAndCreateDirectoriesTreatAGenericRootAsAFolder) {
    // "/<first folder of the temporary folder>/../<the rest>" names it again.
    const path native = temp.root().with_native_root();
    // front() below needs at least one component.
    ASSERT_GE(native.components().size(), 1u);
    // For a temporary folder /tmp/abc this builds "/tmp/../tmp/abc". Read generically its root is
    // tmp, so it only names the right folder if ".." may leave that root.
    std::string text = "/" + native.components().front() + "/..";
    for (const std::string& component : native.components()) {
        text += "/" + component;
    }
    EXPECT_EQ(fs.canonical(path(text), ec), fs.canonical(native, ec)) << text;
    EXPECT_FALSE(ec) << ec.message();

    EXPECT_TRUE(fs.create_directories(path(text + "/made/deeper"), ec)) << ec.message();
    // Looks through the plain path, to show that the folders were made in the real place and not
    // merely reported as made.
    EXPECT_TRUE(temp.has(temp / "made/deeper"));

    // A folder root that is a link is followed like any other folder.
    const path link = path::from_native("/vantor-root-link-" + std::to_string(::getpid()));
    // The link must lie directly under "/" for its name to become a generic root, so the test
    // needs the right to write there. The process id keeps runs side by side from using the same
    // name.
    ASSERT_TRUE(fs.create_directory_symlink(native, link, ec)) << ec.message();
    const path viaLink = path(link.native() + "/made");
    EXPECT_TRUE(viaLink.has_folder_root());
    EXPECT_EQ(fs.canonical(viaLink, ec), fs.canonical(native / "made", ec));
    // The link lies outside the temporary folder, so it has to be removed here. Only the link
    // goes, not the folder it names.
    fs.remove_file(link, ec);
}

TEST_F(PosixFilesystemTest, AbsoluteTreatsAGenericRootAsAFolder) {
    // Here too ".." climbs out of the root tmp to "/".
    EXPECT_EQ(fs.absolute(path("/tmp/../x"), ec), path::from_native("/x"));
    EXPECT_FALSE(ec);
}

TEST_F(PosixFilesystemTest, ErrorsCompareWithTheStandardConditions) {
    path file = temp.write("file", "x");
    path dir = temp.mkdir("dir");
    temp.write("dir/child", "x");

    EXPECT_FALSE(fs.create_directory(file, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_FALSE(fs.remove_directory(dir, ec));
    EXPECT_EQ(ec, std::errc::directory_not_empty);
    EXPECT_EQ(fs.open_file(dir, "wb", ec), nullptr);
    EXPECT_EQ(ec, std::errc::is_a_directory);
    // POSIX lets unlinking a folder fail with EPERM while Linux gives EISDIR; callers are to see
    // is_a_directory.
    EXPECT_FALSE(fs.remove_file(dir, ec));
    EXPECT_EQ(ec, std::errc::is_a_directory);
    // Reading a link from something that is none fails with EINVAL, and the empty path marks the
    // failure.
    EXPECT_EQ(fs.read_symlink(file, ec), path());
    EXPECT_EQ(ec, std::errc::invalid_argument);
    // A folder's size is refused instead of passing on the number stat holds for it.
    EXPECT_EQ(fs.file_size(dir, ec), unknown_file_size);
    EXPECT_EQ(ec, std::errc::is_a_directory);
}

TEST_F(PosixFilesystemTest, AFileInTheWayIsNotFoundButANameTooLongIsAnError) {
    path file = temp.write("file", "x");
    // The system reports ENOTDIR, as a file stands where a folder is needed. Nothing can exist
    // below it, so this counts as a plain "not found" with ec clear.
    EXPECT_EQ(fs.status(file / "below", ec).type, file_type::not_found);
    EXPECT_FALSE(ec);
    EXPECT_FALSE(fs.exists(file / "below", ec));
    EXPECT_FALSE(ec);

    // 300 bytes is over the usual limit of 255 for one name.
    path tooLong = temp / std::string(300, 'n');
    EXPECT_EQ(fs.status(tooLong, ec).type, file_type::status_error);
    EXPECT_EQ(ec, std::errc::filename_too_long);
    // False with ec set means "could not tell", so a caller of exists has to look at both.
    EXPECT_FALSE(fs.exists(tooLong, ec));
    EXPECT_EQ(ec, std::errc::filename_too_long);
}

TEST_F(PosixFilesystemTest, ALinkCycleIsAStatusError) {
    // Each target is relative to the folder of its link, so the two point at each other and never
    // reach a file.
    ASSERT_EQ(::symlink("cycle-b", (temp / "cycle-a").native().c_str()), 0);
    ASSERT_EQ(::symlink("cycle-a", (temp / "cycle-b").native().c_str()), 0);
    EXPECT_EQ(fs.status(temp / "cycle-a", ec).type, file_type::status_error);
    EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
    // This call looks at the link itself and so never enters the cycle.
    EXPECT_EQ(fs.symlink_status(temp / "cycle-a", ec).type, file_type::symlink);
    EXPECT_EQ(fs.weakly_canonical(temp / "cycle-a/x", ec), path());
    // Removal works on the link without resolving it, which is what lets a broken or circular link
    // be deleted at all.
    EXPECT_TRUE(fs.remove_all(temp / "cycle-a", ec));
    EXPECT_FALSE(temp.has(temp / "cycle-a"));
}

TEST_F(PosixFilesystemTest, StatusCarriesTheModeBits) {
    path plain = temp.write("plain.txt", "x");
    path tool = temp.write("tool", "x");
    // chmod sets the bits exactly, while those of a new file depend on the umask.
    ASSERT_EQ(::chmod(plain.native().c_str(), 0640), 0);
    ASSERT_EQ(::chmod(tool.native().c_str(), 0755), 0);
    EXPECT_EQ(fs.status(plain, ec).permissions, 0640u);
    EXPECT_EQ(fs.status(tool, ec).permissions, 0755u);
    // A missing file has a value of its own here, since a mode of 0 is a possible mode of a real
    // file.
    EXPECT_EQ(fs.status(temp / "missing", ec).permissions, permissions_unknown);
}

TEST_F(PosixFilesystemTest, SpecialFilesAreOfUnknownType) {
    path fifo = temp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.native().c_str(), 0600), 0);
    EXPECT_EQ(fs.symlink_status(fifo, ec).type, file_type::unknown);
    // An unknown type must not keep remove_all from deleting the entry.
    EXPECT_TRUE(fs.remove_all(temp.root() / "fifo", ec));
    EXPECT_FALSE(temp.has(fifo));
}

TEST_F(PosixFilesystemTest, AWalkForTypesAsksOnlyWhatTheListingDoesNotTell) {
    temp.write("d/file", "four");
    ASSERT_EQ(::mkfifo((temp / "fifo").native().c_str(), 0600), 0);
    ASSERT_EQ(::symlink("d/file", (temp / "link").native().c_str()), 0);
    // Passes calls on to fs and counts them by name, so the test can see how often the walk had to
    // ask.
    testing::fault_injecting_filesystem counted(fs);
    std::map<std::string, file_type> types;
    for (recursive_directory_iterator it(counted, temp.root(), ec, entry_query::type);
         !it.is_over(); ++it) {
        types[it->path().filename()] = it->taken().status.type;
        if (it->path().filename() == "file") {
            // Nothing was asked for it: no size either.
            EXPECT_EQ(it->taken().size, unknown_file_size);
        }
    }
    EXPECT_FALSE(ec);
    EXPECT_EQ(types, (std::map<std::string, file_type>{{"d", file_type::directory},
                                                       {"file", file_type::regular},
                                                       {"fifo", file_type::unknown},
                                                       {"link", file_type::symlink}}));
    // The fifo alone, whose kind the listing leaves open, was asked about.
    EXPECT_EQ(counted.calls("symlink_status"), 1);
}

TEST_F(PosixFilesystemTest, AFailingCloseStillReleasesTheStream) {
    // /dev/full takes the buffered byte and refuses it when close flushes.
    const path full = path::from_native("/dev/full");
    file_handle handle = fs.open_file(full, "wb", ec);
    ASSERT_NE(handle, nullptr) << ec.message();
    // Succeeds because the byte only reaches the stream's buffer; the device is not asked until
    // the flush.
    ASSERT_TRUE(fs.write_file(handle, "x", 1, ec));
    EXPECT_FALSE(fs.close_file(handle, ec));
    EXPECT_EQ(ec, std::errc::no_space_on_device);
    // The handle is emptied even though closing failed, since a stream must not be closed twice.
    EXPECT_EQ(handle, nullptr);

    // save_file has to pass on a failure that shows up this late, or a full disk would look like a
    // saved file.
    EXPECT_EQ(save_file(fs, full, "text"), std::errc::no_space_on_device);
}

// The tree removal as remove_all calls it once it has seen a directory.
class tree_removal : public posix_filesystem {
public:
    using posix_filesystem::remove_directory_tree;
};

TEST_F(PosixFilesystemTest, ATreeSwappedForALinkIsNotFollowed) {
    path outside = temp.mkdir("outside");
    path precious = temp.write("outside/precious", "keep me");
    // As if the folder had been replaced by a link after remove_all looked.
    ASSERT_EQ(::symlink(outside.native().c_str(), (temp / "swapped").native().c_str()), 0);
    // Calls the tree removal directly, because remove_all would see the link first and delete just
    // that.
    tree_removal removal;
    EXPECT_FALSE(removal.remove_directory_tree(temp / "swapped", ec));
    // Opening a link with O_NOFOLLOW fails with ELOOP, or with ENOTDIR where O_DIRECTORY is asked
    // for too, so both are accepted.
    EXPECT_TRUE(ec == std::errc::not_a_directory || ec == std::errc::too_many_symbolic_link_levels)
        << ec.message();
    EXPECT_EQ(temp.read(precious), "keep me");
}

TEST_F(PosixFilesystemTest, UniqueDirectoriesAreOwnerOnly) {
    path made = create_unique_directory(fs, temp.root(), "natives-%%%%", ec);
    ASSERT_FALSE(made.empty()) << ec.message();
    struct stat st {};
    ASSERT_EQ(::stat(made.native().c_str(), &st), 0);
    // The mask cuts off the file type bits that st_mode also holds. What is left must give group
    // and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PosixFilesystemTest, ANewFileIsMadeOwnerOnlyAndNeverThroughALink) {
    path made = temp / "fresh";
    file_handle handle = fs.create_new_file(made, ec);
    ASSERT_NE(handle, nullptr) << ec.message();
    EXPECT_TRUE(fs.close_file(handle, ec));
    struct stat st {};
    ASSERT_EQ(::stat(made.native().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Whatever holds the name already, the file is not made and what the
    // name leads to is left as it was.
    path precious = temp.write("precious", "keep me");
    path folder = temp.mkdir("folder");
    ASSERT_EQ(::symlink(precious.native().c_str(), (temp / "link").native().c_str()), 0);
    // A create that followed this link would make the file "missing", which is checked for below.
    ASSERT_EQ(::symlink((temp / "missing").native().c_str(), (temp / "dangling").native().c_str()),
              0);
    ASSERT_EQ(::symlink(folder.native().c_str(), (temp / "folder-link").native().c_str()), 0);
    // In the last case the name itself is still free and the link is its parent folder; that is
    // refused with the same error.
    for (const char* name : {"fresh", "link", "dangling", "folder", "folder-link/inside"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs.create_new_file(temp / name, ec), nullptr);
        EXPECT_EQ(ec, std::errc::file_exists) << ec.message();
    }
    EXPECT_EQ(temp.read(precious), "keep me");
    EXPECT_FALSE(std::filesystem::exists((temp / "missing").native()));
    // Still empty, so nothing was made through folder-link.
    EXPECT_TRUE(std::filesystem::is_empty(folder.native()));
}

TEST_F(PosixFilesystemTest, LastWriteTimeHasSubSecondTicks) {
    path file = temp.write("old", "x");
    // Access and modification time, both 1.5 seconds after the epoch.
    const struct timespec times[2] = {{1, 500000000}, {1, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.native().c_str(), times, 0), 0);
    // The clock counts in units of 100 nanoseconds: 1.5 s is 15,000,000 of them. Whole seconds
    // only would have given 10,000,000.
    EXPECT_EQ(fs.last_write_time(file, ec).time_since_epoch().count(), 15000000);
}

TEST_F(PosixFilesystemTest, RenameMovesLinksAndFoldersToo) {
    path dir = temp.mkdir("dir");
    temp.write("dir/inside", "x");
    ASSERT_EQ(::symlink("dir", (temp / "link").native().c_str()), 0);
    // If the rename followed the link, dir itself would move and the rename of dir below would
    // fail.
    EXPECT_TRUE(fs.rename(temp / "link", temp / "moved-link", ec)) << ec.message();
    EXPECT_EQ(fs.symlink_status(temp / "moved-link", ec).type, file_type::symlink);
    EXPECT_TRUE(fs.rename(dir, temp / "moved-dir", ec)) << ec.message();
    EXPECT_EQ(temp.read(temp / "moved-dir/inside"), "x");
}

TEST_F(PosixFilesystemTest, RenameOfAFifoDoesNotWaitForAWriter) {
    path fifo = temp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.native().c_str(), 0600), 0);
    // Runs on another thread so that a rename that hangs can be noticed. It has its own error
    // code, as ec belongs to the test's thread.
    auto renamed = std::async(std::launch::async, [&] {
        std::error_code renameError;
        return fs.rename(fifo, temp / "moved-fifo", renameError);
    });
    // Five seconds is far more than a rename needs, so running out of them means it is stuck.
    if (renamed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // A writer lets a rename stuck in opening the fifo go on.
        int writer = ::open(fifo.native().c_str(), O_WRONLY | O_NONBLOCK);
        ADD_FAILURE() << "the rename waited for a writer to open the fifo";
        // The destructor of a future from std::async waits for its task, so returning while the
        // rename is still stuck would hang the test. The writer stays open until the task is done.
        renamed.wait();
        ::close(writer);
        return;
    }
    EXPECT_TRUE(renamed.get());
    EXPECT_EQ(fs.symlink_status(temp / "moved-fifo", ec).type, file_type::unknown);
}

TEST_F(PosixFilesystemTest, TempDirectoryFollowsTmpdir) {
    const char* previous = std::getenv("TMPDIR");
    // Copied at once, because the pointer from getenv may no longer hold after setenv changes the
    // variable.
    std::string saved = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", temp.root().native().c_str(), 1);
    // An EXPECT and not an ASSERT: a failure must not skip the restoring of TMPDIR at the end.
    EXPECT_EQ(fs.temp_directory_path(ec), temp.root());
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR counts as none, which leads to /tmp.
    EXPECT_EQ(fs.temp_directory_path(ec), path::from_native("/tmp"));
    // Puts the variable back for the tests that follow. One that was not set is removed again, not
    // left empty.
    if (previous != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace vantor::filesystem
