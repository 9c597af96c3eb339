// The platform's filesystem through the interface, on real files.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <set>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/common/utils/filesystem/handle_inheritance.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::TempFolder;

using testing::FilesystemFixture;

// Put into ec before a call that should succeed, so that a call which returns the right answer but
// forgets to clear the error fails the check after it.
const std::error_code stale_error = std::make_error_code(std::errc::bad_message);

using FilesystemTest = FilesystemFixture<default_filesystem>;
using BootstrapFilesystemTest = FilesystemFixture<default_bootstrap_filesystem>;

// A missing path is an answer here and not a failure: the type is not_found and ec is cleared,
// even when the parent folders are missing too.
TEST_F(FilesystemTest, StatusTellsFilesDirectoriesAndMissingPathsApart) {
    path file = temp.write("file.txt", "x");
    struct Case {
        path target;
        file_type type;
    };
    for (const Case& c : {Case{file, file_type::regular}, Case{temp.root(), file_type::directory},
                          Case{temp / "missing", file_type::not_found},
                          Case{temp / "missing/deeper/file", file_type::not_found}}) {
        // None of the cases is a link, so following links or not must give the same type.
        for (bool followLinks : {true, false}) {
            ec = stale_error;
            file_status st =
                followLinks ? fs.status(c.target, ec) : fs.symlink_status(c.target, ec);
            EXPECT_EQ(st.type, c.type) << c.target;
            EXPECT_FALSE(ec) << c.target << ": " << ec.message();
        }
    }
}

TEST_F(FilesystemTest, ExistsClearsTheErrorForAMissingPath) {
    EXPECT_FALSE(fs.exists(temp / "missing", ec));
    EXPECT_FALSE(ec);
    ec = stale_error;
    EXPECT_TRUE(fs.exists(temp.root(), ec));
    EXPECT_FALSE(ec);
}

TEST_F(FilesystemTest, CreateDirectoryAcceptsADirectoryButNotAFile) {
    path dir = temp / "dir";
    EXPECT_TRUE(fs.create_directory(dir, ec));
    EXPECT_FALSE(ec);
    ec = stale_error;
    // Making a folder that is already there counts as success, so callers need not check for it
    // first.
    EXPECT_TRUE(fs.create_directory(dir, ec));
    EXPECT_FALSE(ec);

    path file = temp.write("file", "x");
    EXPECT_FALSE(fs.create_directory(file, ec));
    EXPECT_TRUE(ec);
    // This status() call reuses ec, so the error from create_directory has to be checked before
    // it.
    EXPECT_EQ(fs.status(file, ec).type, file_type::regular);
}

TEST_F(FilesystemTest, ANewFileIsMadeOnlyWhereNothingIs) {
    path made = temp / "new.bin";
    file_handle handle = fs.create_new_file(made, ec);
    ASSERT_NE(handle, nullptr) << ec.message();
    ASSERT_TRUE(fs.write_file(handle, "a\nb", 3, ec));
    ASSERT_TRUE(fs.close_file(handle, ec));
    EXPECT_EQ(temp.read(made), "a\nb") << "written as binary";

    path kept = temp.write("kept", "keep me");
    // A file just made, a file with content and a folder all count as taken. The two reads after
    // the loop show that the refused calls did not truncate either file.
    for (const path& taken : {made, kept, temp.root()}) {
        EXPECT_EQ(fs.create_new_file(taken, ec), nullptr) << taken;
        EXPECT_EQ(ec, std::errc::file_exists) << taken << ": " << ec.message();
    }
    EXPECT_EQ(temp.read(kept), "keep me");
    EXPECT_EQ(temp.read(made), "a\nb");
}

TEST_F(FilesystemTest, ReadFileReturnsWhatIsThereThenNothing) {
    path file = temp.write("ten", "0123456789");
    file_handle handle = fs.open_file(file, "rb", ec);
    ASSERT_NE(handle, nullptr) << ec.message();
    // The old text shows that a read replaces the string and does not append to it.
    std::string out = "previous";
    EXPECT_TRUE(fs.read_file(handle, out, 32768, ec));
    EXPECT_EQ(out, "0123456789");
    // The end of the file is a success with an empty string, so a reading loop has to stop on the
    // empty string and not on false.
    EXPECT_TRUE(fs.read_file(handle, out, 32768, ec));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(fs.close_file(handle, ec));
    // Closing takes the handle by reference and sets it to null, which makes a second close the
    // harmless call tested in the next test.
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(ec);
}

TEST_F(FilesystemTest, StreamCallsOnANullHandle) {
    file_handle handle = nullptr;
    ec = stale_error;
    EXPECT_TRUE(fs.close_file(handle, ec));
    // Closing a null handle succeeds without touching ec, so an error noted earlier survives a
    // cleanup that has nothing to close.
    EXPECT_EQ(ec, stale_error);

    std::string out;
    EXPECT_FALSE(fs.read_file(nullptr, out, 10, ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_FALSE(fs.write_file(nullptr, "x", 1, ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    ec.clear();
    // Writing zero bytes succeeds even without a stream, while one byte to a null handle is an
    // invalid argument.
    EXPECT_TRUE(fs.write_file(nullptr, "", 0, ec));
}

TEST_F(FilesystemTest, OpeningAMissingFileReportsItsErrno) {
    EXPECT_EQ(fs.open_file(temp / "missing", "rb", ec), nullptr);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(FilesystemTest, OpenedFilesAreNotInheritedByChildren) {
    path file = temp.write("file", "x");
    // The modes cover reading, writing and appending, with and without "b" and "+", because the
    // setting that keeps a handle from children must hold whatever mode string the caller passes.
    // The file exists beforehand, so the two reading modes can open it.
    for (const char* mode : {"r", "rb", "wb", "w", "ab+"}) {
        file_handle handle = fs.open_file(file, mode, ec);
        ASSERT_NE(handle, nullptr) << mode << ": " << ec.message();
        EXPECT_FALSE(testing::inherited_by_children(handle)) << mode;
        fs.close_file(handle, ec);
    }
}

TEST_F(FilesystemTest, FileSizeAndLastWriteTime) {
    // The five seconds leave room for a file time that is rounded down or runs slightly behind the
    // system clock.
    auto before = std::chrono::system_clock::now() - std::chrono::seconds(5);
    path file = temp.write("sized", std::string(70000, 'z'));
    EXPECT_EQ(fs.file_size(file, ec), 70000u);
    EXPECT_FALSE(ec);
    file_time written = fs.last_write_time(file, ec);
    EXPECT_FALSE(ec);
    // Comparing the plain durations is meaningful only if file_time counts from the same epoch as
    // system_clock.
    EXPECT_GT(written.time_since_epoch(), before.time_since_epoch());

    EXPECT_EQ(fs.file_size(temp / "missing", ec), unknown_file_size);
    EXPECT_TRUE(ec);
    EXPECT_EQ(fs.last_write_time(temp / "missing", ec), file_time());
    EXPECT_TRUE(ec);
}

// One symlink_details() call has to agree with symlink_status(), file_size() and last_write_time()
// asked one by one. Size and time carry their own error fields, apart from ec, which speaks for
// the status.
TEST_F(FilesystemTest, SymlinkDetailsAnswerWhatTheSeparateQueriesWould) {
    path file = temp.write("sized", std::string(70000, 'z'));
    ec = stale_error;
    entry_details details = fs.symlink_details(file, ec);
    EXPECT_FALSE(ec) << ec.message();
    const file_status st = fs.symlink_status(file, ec);
    EXPECT_EQ(details.status.type, file_type::regular);
    EXPECT_EQ(details.status.permissions, st.permissions);
    EXPECT_EQ(details.size, 70000u);
    EXPECT_FALSE(details.size_error);
    EXPECT_EQ(details.last_write, fs.last_write_time(file, ec));
    EXPECT_FALSE(details.last_write_error);

    // Size and time belong to regular files only.
    details = fs.symlink_details(temp.root(), ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(details.status.type, file_type::directory);
    EXPECT_EQ(details.size, unknown_file_size);
    EXPECT_EQ(details.last_write, file_time());

    ec = stale_error;
    details = fs.symlink_details(temp / "missing/deeper", ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(details.status.type, file_type::not_found);
    EXPECT_EQ(details.size, unknown_file_size);
}

// Looks up each listed entry twice, by name within the open listing and by its full path, and
// expects the same details from both.
TEST_F(FilesystemTest, DetailsOfAListedEntryAreThoseOfItsPath) {
    temp.write("sized", std::string(70000, 'z'));
    temp.mkdir("folder");
    std::unique_ptr<base_directory> listing = fs.directory_iterator(temp.root(), ec);
    ASSERT_NE(listing, nullptr) << ec.message();
    std::string name;
    int seen = 0;
    while (listing->next(ec, name)) {
        ++seen;
        const path entry = temp / name;
        // A separate error for the lookup in the listing keeps the lookup by path, which writes to
        // ec, from hiding a failure of the first.
        std::error_code inListingError = stale_error;
        const entry_details inListing =
            fs.symlink_details_in(*listing, name, entry, inListingError);
        const entry_details byPath = fs.symlink_details(entry, ec);
        EXPECT_FALSE(inListingError) << name << ": " << inListingError.message();
        EXPECT_EQ(inListing.status.type, byPath.status.type) << name;
        EXPECT_EQ(inListing.status.permissions, byPath.status.permissions) << name;
        EXPECT_EQ(inListing.size, byPath.size) << name;
        EXPECT_EQ(inListing.last_write, byPath.last_write) << name;
    }
    // Without this count a listing that ended at once would pass, since the checks in the loop
    // would not run.
    EXPECT_EQ(seen, 2);
    // An entry removed since it was listed reads as missing, without an error.
    temp.write("gone", "x");
    std::error_code removeError;
    fs.remove(temp / "gone", removeError);
    ec = stale_error;
    // The listing has already run to its end, but the object is still alive and must still serve
    // for looking up names in its folder.
    const entry_details gone = fs.symlink_details_in(*listing, "gone", temp / "gone", ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(gone.status.type, file_type::not_found);
}

TEST_F(FilesystemTest, RenameReplacesAnExistingTarget) {
    path from = temp.write("from", "new");
    path to = temp.write("to", "old");
    EXPECT_TRUE(fs.rename(from, to, ec)) << ec.message();
    EXPECT_EQ(temp.read(to), "new");
    EXPECT_FALSE(temp.has(from));

    EXPECT_FALSE(fs.rename(temp / "missing", to, ec));
    EXPECT_TRUE(ec);
}

TEST_F(FilesystemTest, CurrentPathCanBeSetAndRead) {
    // The current folder belongs to the whole process, so it is remembered here and put back on
    // the last line. Otherwise later tests would start in a folder that is about to be deleted,
    // and Windows refuses to delete a folder that is in use this way.
    path previous = fs.current_path(ec);
    ASSERT_FALSE(ec);
    ASSERT_TRUE(fs.set_current_path(temp.root(), ec)) << ec.message();
    path now = fs.current_path(ec);
    // Both sides are made canonical because the temporary folder may be reached through a link,
    // while the system may report the resolved path.
    EXPECT_EQ(fs.canonical(now, ec), fs.canonical(temp.root(), ec));
    // The path is tidied by its text alone: "." is dropped and "y/.." cancels out, leaving "x",
    // although neither x nor y exists.
    EXPECT_EQ(fs.absolute(path("x/./y/.."), ec), now / "x");
    EXPECT_TRUE(fs.create_directories(path("rel/chain"), ec)) << ec.message();
    EXPECT_EQ(fs.status(temp / "rel/chain", ec).type, file_type::directory);
    EXPECT_FALSE(fs.set_current_path(temp / "missing", ec));
    EXPECT_TRUE(ec);
    EXPECT_TRUE(fs.set_current_path(previous, ec));
}

TEST_F(FilesystemTest, AbsoluteWithABase) {
    path rooted = temp / "a";
    // A path that is already absolute ignores the base; only a relative one is joined to it.
    EXPECT_EQ(fs.absolute(rooted, path("ignored"), ec), rooted);
    EXPECT_EQ(fs.absolute(path("x"), temp.root(), ec), fs.absolute(temp.root(), ec) / "x");
}

TEST_F(FilesystemTest, CopyFileReplacesTheTargetThroughATemporaryFile) {
    std::string big(100000, 'q');
    // The last byte differs from the rest, so a copy that loses or repeats its final part does not
    // compare equal.
    big[99999] = 'e';
    path source = temp.write("source", big);
    path target = temp.write("target", "old");
    EXPECT_TRUE(fs.copy_file(source, target, false, ec)) << ec.message();
    EXPECT_EQ(temp.read(target), big);
    // The exact list of names also catches a temporary file left beside the target.
    EXPECT_EQ(temp.names(), (std::vector<std::string>{"source", "target"}));
}

TEST_F(FilesystemTest, CopyFileFailuresLeaveNothingBehind) {
    path source = temp.write("source", "data");
    EXPECT_FALSE(fs.copy_file(source, temp / "no/such/dir/target", false, ec));
    EXPECT_TRUE(ec);
    // Copying does not create the target's missing parent folders, not even the first of them.
    EXPECT_FALSE(temp.has(temp / "no"));

    EXPECT_FALSE(fs.copy_file(temp / "missing", temp / "target", false, ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // A missing source must leave neither an empty target nor a temporary file.
    EXPECT_EQ(temp.names(), std::vector<std::string>{"source"});
}

TEST_F(FilesystemTest, CreateDirectoriesMakesTheWholeChain) {
    // The ".." steps back out of b and into it again, so the chain to be made is a/b/c/d.
    path deep = temp / "a/b/../b/c/d";
    EXPECT_TRUE(fs.create_directories(deep, ec)) << ec.message();
    EXPECT_EQ(fs.status(temp / "a/b/c/d", ec).type, file_type::directory);
    ec = stale_error;
    EXPECT_TRUE(fs.create_directories(deep, ec));
    EXPECT_FALSE(ec);

    temp.write("a/file", "x");
    EXPECT_FALSE(fs.create_directories(temp / "a/file/sub/dir", ec));
    // A file in the middle of the chain is reported as not_a_directory, and nothing is made below
    // it.
    EXPECT_EQ(ec, std::errc::not_a_directory);
    EXPECT_FALSE(temp.has(temp / "a/file/sub"));
}

TEST_F(FilesystemTest, RemoveTakesFilesAndCountsMissingAsRemoved) {
    path file = temp.write("file", "x");
    EXPECT_TRUE(fs.remove(file, ec));
    EXPECT_FALSE(temp.has(file));
    ec = stale_error;
    EXPECT_TRUE(fs.remove(file, ec));
    EXPECT_FALSE(ec);

    path dir = temp.mkdir("dir");
    // remove() refuses a folder, even an empty one; folders are left to remove_directory() and
    // remove_all().
    EXPECT_FALSE(fs.remove(dir, ec));
    EXPECT_TRUE(ec);
    EXPECT_TRUE(temp.has(dir));
}

TEST_F(FilesystemTest, RemoveAllRemovesADeepTree) {
    path top = temp / "top";
    std::string chain = "top";
    // Builds top/d0/d1 and so on down to d39 with a file at each level, so no folder is empty
    // until everything below it has gone.
    for (int depth = 0; depth < 40; ++depth) {
        chain += "/d" + std::to_string(depth);
        temp.write(chain + "/file", "x");
    }
    temp.write("top/sibling/\xc3\xa9t\xc3\xa9.txt", "y");
    temp.write("keep", "z");
    EXPECT_TRUE(fs.remove_all(top, ec)) << ec.message();
    EXPECT_FALSE(ec);
    EXPECT_FALSE(temp.has(top));
    EXPECT_TRUE(temp.has(temp / "keep"));

    ec = stale_error;
    // A tree that is already gone counts as removed, and the call below shows that a plain file is
    // accepted as well.
    EXPECT_TRUE(fs.remove_all(top, ec));
    EXPECT_FALSE(ec);
    EXPECT_TRUE(fs.remove_all(temp / "keep", ec));
    EXPECT_FALSE(temp.has(temp / "keep"));
}

TEST_F(FilesystemTest, CanonicalResolvesDotsAndRejectsMissingPaths) {
    temp.mkdir("a/b");
    path canonicalRoot = fs.canonical(temp.root(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // The path steps into b, out, in and out again, which leaves a. The expected value starts from
    // the canonical root because the temporary folder's own path may contain links.
    EXPECT_EQ(fs.canonical(temp / "a/b/../b/..", ec), canonicalRoot / "a");
    EXPECT_FALSE(ec);

    // Unlike weakly_canonical(), this needs the whole path to exist and otherwise returns an empty
    // path with the error.
    EXPECT_EQ(fs.canonical(temp / "missing", ec), path());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST_F(FilesystemTest, WeaklyCanonicalAppendsTheMissingTail) {
    temp.mkdir("a");
    path canonicalA = fs.canonical(temp / "a", ec);
    EXPECT_EQ(fs.weakly_canonical(temp / "a/x/y", ec), canonicalA / "x/y");
    // The folder a is resolved on disk, but x does not exist, so "x/.." can only be cancelled by
    // its text, giving a/y.
    EXPECT_EQ(fs.weakly_canonical(temp / "a/x/../y", ec), canonicalA / "y");
    EXPECT_EQ(fs.weakly_canonical(temp / "a", ec), canonicalA);
}

TEST_F(FilesystemTest, SaveAndLoadRoundTripAllByteValuesAndNonAsciiNames) {
    // Text mode on Windows ends a file at Ctrl-Z and folds CR LF, so the
    // text holds neither; every other byte value goes through.
    std::string bytes;
    // Gives 10240 bytes in which the values 0 to 255 come round 40 times, zero bytes included, so
    // text handled as a C string would be cut short.
    for (int i = 0; i < 256 * 40; ++i) {
        char c = static_cast<char>(i % 256);
        bytes += (c == '\r' || c == '\x1a') ? '.' : c;
    }
    path file = temp / "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.bin";
    // save_file() and load_file() return the error code itself, so false means success here, the
    // opposite of the bool methods.
    EXPECT_FALSE(save_file(fs, file, bytes));
    std::string loaded;
    EXPECT_FALSE(load_file(fs, file, loaded));
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of binary bytes.
    EXPECT_TRUE(loaded == bytes) << "the loaded text differs";

    // Saving a shorter text must replace the old content entirely, with no tail of the 10240 bytes
    // left.
    EXPECT_FALSE(save_file(fs, file, "short"));
    EXPECT_EQ(temp.read(file), "short");
}

TEST_F(FilesystemTest, LoadFileReadsWindowsLineEndsAsLineFeeds) {
    path file = temp.write("crlf.txt", "one\r\ntwo\r\n\r\nthree\rfour\r\r\n");
    // Only a CR directly before an LF is dropped. The lone CR before "four" stays, and "\r\r\n"
    // becomes "\r\n" because the result is not folded a second time.
    EXPECT_EQ(temp.read(file), "one\ntwo\n\nthree\rfour\r\n");
}

TEST_F(FilesystemTest, LoadFileOfAMissingFileLeavesTheTextAlone) {
    std::string out = "kept";
    EXPECT_EQ(load_file(fs, temp / "missing", out), std::errc::no_such_file_or_directory);
    EXPECT_EQ(out, "kept");
    // A true value is an error here. On Linux a folder can be opened for reading and fails only at
    // the first read, so the text must stay untouched past the open as well.
    EXPECT_TRUE(load_file(fs, temp.root(), out));
    EXPECT_EQ(out, "kept");
}

TEST_F(FilesystemTest, SaveFileIntoAMissingFolderFails) {
    EXPECT_EQ(save_file(fs, temp / "missing/file", "x"), std::errc::no_such_file_or_directory);
}

TEST_F(FilesystemTest, DirectoryListingNeverReturnsDotEntries) {
    temp.write("one", "1");
    temp.mkdir("two");
    std::unique_ptr<base_directory> listing = fs.directory_iterator(temp.root(), ec);
    ASSERT_NE(listing, nullptr) << ec.message();
    std::set<std::string> names;
    std::string name;
    while (listing->next(ec, name)) {
        // at_end() is still false after the last name has been handed out; it turns true only once
        // next() has returned false.
        EXPECT_FALSE(listing->at_end());
        names.insert(name);
    }
    // next() returns false for the end and for a failure alike, so only ec tells a complete
    // listing from a broken one.
    EXPECT_FALSE(ec);
    EXPECT_TRUE(listing->at_end());
    EXPECT_EQ(names, (std::set<std::string>{"one", "two"}));

    EXPECT_EQ(fs.directory_iterator(temp / "missing", ec), nullptr);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
}

TEST_F(FilesystemTest, ReadingThroughHandsOverTheWholeFileInPieces) {
    std::string content;
    // Running numbers make the content differ from place to place, so a lost, repeated or swapped
    // piece shows. The loop stops after 902, at 20 + 270 + 803 * 4 = 3502 bytes.
    for (int i = 0; content.size() < 3500; ++i) {
        content += std::to_string(i) + ",";
    }
    temp.write("big.bin", content);
    temp.write("empty.bin", "");
    // The wrapper does not override read_through(), so calling it runs the base class's version on
    // top of the wrapper's own stream calls.
    testing::fault_injecting_filesystem wrapped(fs);
    // The filesystem's own reading, and the default one through streams.
    for (base_filesystem* reader : {&fs, static_cast<base_filesystem*>(&wrapped)}) {
        std::array<char, 1000> buffer;
        std::string read;
        std::size_t pieces = 0;
        EXPECT_TRUE(reader->read_through(
            temp / "big.bin", buffer,
            [&](std::string_view piece) {
                EXPECT_LE(piece.size(), buffer.size());
                read += piece;
                ++pieces;
            },
            ec));
        EXPECT_FALSE(ec);
        EXPECT_EQ(read, content);
        // 3502 bytes through a buffer of 1000 need at least four pieces, such as 1000, 1000, 1000
        // and 502; shorter reads may give more.
        EXPECT_GE(pieces, 4u);

        pieces = 0;
        EXPECT_TRUE(reader->read_through(
            temp / "empty.bin", buffer, [&](std::string_view) { ++pieces; }, ec));
        // An empty file is a success without any call to the callback, so callers must not wait
        // for a final empty piece.
        EXPECT_EQ(pieces, 0u);

        EXPECT_FALSE(reader->read_through(
            temp / "missing.bin", buffer, [&](std::string_view) { ++pieces; }, ec));
        EXPECT_TRUE(ec);
        EXPECT_EQ(pieces, 0u);
    }
    // A failing read through the default ends it with false.
    wrapped.fail("read_file", std::errc::io_error);
    std::array<char, 1000> buffer;
    EXPECT_FALSE(wrapped.read_through(
        temp / "big.bin", buffer, [](std::string_view) {}, ec));
    EXPECT_EQ(ec, std::errc::io_error);
}

TEST_F(FilesystemTest, TempDirectoryExists) {
    path tempDir = fs.temp_directory_path(ec);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(tempDir.is_absolute());
    EXPECT_EQ(fs.status(tempDir, ec).type, file_type::directory);
}

TEST_F(FilesystemTest, TheCoreVariantLeavesTheBootstrapOperationsOut) {
    // False means here that the question is not supported, not that the folder is read-only; only
    // ec tells the two apart.
    EXPECT_FALSE(fs.is_writable(temp.root(), ec));
    EXPECT_EQ(ec, std::errc::not_supported);
    EXPECT_EQ(fs.space(temp.root(), ec), std::nullopt);
    EXPECT_EQ(ec, std::errc::not_supported);
}

TEST_F(BootstrapFilesystemTest, HandleSizeKeepsThePosition) {
    path file = temp.write("file", "0123456789");
    file_handle handle = fs.open_file(file, "rb", ec);
    ASSERT_NE(handle, nullptr);
    std::string out;
    fs.read_file(handle, out, 3, ec);
    // Three bytes have been read by now. If the size were found by moving to the end without
    // moving back, the next read would not give "345".
    EXPECT_EQ(fs.handle_size(handle, ec), 10);
    EXPECT_FALSE(ec);
    fs.read_file(handle, out, 3, ec);
    EXPECT_EQ(out, "345");
    fs.close_file(handle, ec);

    // A failure gives -1, which cannot be mistaken for the size of an empty file.
    EXPECT_EQ(fs.handle_size(nullptr, ec), -1);
    EXPECT_EQ(ec, std::errc::invalid_argument);
}

TEST_F(BootstrapFilesystemTest, IsWritableProbesDirectoriesAndLeavesNoProbe) {
    EXPECT_TRUE(fs.is_writable(temp.root(), ec)) << ec.message();
    EXPECT_FALSE(ec);
    // Testing a folder must leave no file of this name behind in it.
    EXPECT_FALSE(temp.has(temp / ".is_writable_check"));

    path file = temp.write("file", "x");
    ec = stale_error;
    EXPECT_TRUE(fs.is_writable(file, ec));
    EXPECT_FALSE(ec);

    // Both platforms answer a refusal, a bad argument or an input/output
    // error; a missing file is the last.
    EXPECT_FALSE(fs.is_writable(temp / "missing", ec));
    EXPECT_EQ(ec, std::errc::io_error) << ec.message();
}

TEST_F(BootstrapFilesystemTest, SpaceWalksUpToAnExistingFolder) {
    path file = temp.write("file", "x");
    // The last path has two missing parts, so the search climbs from deeper to missing and then to
    // the temporary folder, which exists.
    for (const path& p : {temp.root(), file, temp / "missing/deeper"}) {
        std::optional<space_info> info = fs.space(p, ec);
        ASSERT_TRUE(info.has_value()) << p << ": " << ec.message();
        EXPECT_FALSE(ec);
        EXPECT_GT(info->capacity, 0u);
        // Both figures are compared with the capacity and not with each other, since space kept
        // back for the system or limited by quotas can make them differ.
        EXPECT_LE(info->available, info->capacity);
        EXPECT_LE(info->free, info->capacity);
    }
}

}  // namespace
}  // namespace vantor::filesystem
