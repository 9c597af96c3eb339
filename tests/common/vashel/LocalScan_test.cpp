/*
 * Runs scan_local_files over small temporary trees and checks the release it returns: files with
 * digest, size and executable flag, folders, links and the valid flag. Many tests go through
 * scan(), which keeps the digest cache in cache.sha1 beside the scanned folder, so a second call
 * on the same TempFolder meets the digests of the first. Where the number or the failure of file
 * operations matters, a fault_injecting_filesystem wraps the default one to count calls or make
 * them fail. Those tests call scan_local_files directly and capture stderr themselves, as the scan
 * prints its messages there.
 */
#include "common/src/vashel/LocalScan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/vashel/Sha1.h"
#include "common/src/vashel/Sha1Cacher.h"
#include "tests/common/utils/filesystem/fault_injecting_filesystem.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::TempFolder;
using vantor::filesystem::path;
using vashel::release;

// Scans one folder below the temporary one and swallows what the scan prints, handing the text
// over only when messages is given. The cache file lies outside the component folder, so it does
// not turn up in the tree.
release scan(const TempFolder& folder, std::string_view component, std::error_code& ec,
             std::string* messages = nullptr) {
    testing::internal::CaptureStderr();
    release tree = vashel::scan_local_files(vantor::filesystem::default_filesystem(),
                                            folder.at(component), folder.at("cache.sha1"), ec);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (messages) {
        *messages = printed;
    }
    return tree;
}

TEST(LocalScan, FindsFilesDirectoriesAndLinks) {
    TempFolder folder;
    folder.write("component/bin/tool", "tool bytes");
    folder.write("component/top.txt", "top");
    std::filesystem::create_directories(folder / "component/empty/inner");
    std::filesystem::create_symlink("bin/tool", folder / "component/current");
    std::error_code ec;
    std::string messages;
    const release tree = scan(folder, "component", ec, &messages);
    EXPECT_TRUE(tree.valid) << messages;
    EXPECT_FALSE(ec);
    // Paths are relative to the scanned folder, which is not listed itself. Folders without files
    // count too, and the link is not among them.
    EXPECT_EQ(tree.directories, (vashel::PathSet{path("bin"), path("empty"), path("empty/inner")}));
    ASSERT_EQ(tree.files.size(), 2u);
    const auto& tool = tree.files.at(path("bin/tool"));
    EXPECT_EQ(tool.sha1, vashel::sha1Hex("tool bytes"));
    EXPECT_EQ(tool.size, 10u);
    EXPECT_FALSE(tool.executable);
    EXPECT_EQ(tree.files.at(path("top.txt")).sha1, vashel::sha1Hex("top"));
    ASSERT_EQ(tree.links.size(), 1u);
    // A link is kept with its target as written; the file it points to is not hashed a second time
    // under the link's name.
    EXPECT_EQ(tree.links.at(path("current")), path("bin/tool"));
    EXPECT_TRUE(tree.downloads.empty());

    // The digests went into the cache file.
    Sha1Cacher cache(vantor::filesystem::default_filesystem(), folder.at("cache.sha1"));
    // Two entries for two files: the link adds none.
    EXPECT_EQ(cache.snapshot().size(), 2u);
}

TEST(LocalScan, NestedFoldersKeepEachFileUnderItsOwnFolder) {
    // The same names at several depths and in sibling folders, folders
    // entered after files and files after folders.
    TempFolder folder;
    const std::vector<std::string> files = {
        "same",         "a/same",  "b/same",      "a/x/same",     "a/x/y/same", "b/x/same",
        "b/x/y/z/same", "a/other", "b/x/y/other", "a/x/y/z/deep", "zz/same"};
    for (const std::string& file : files) {
        // Each file's content names its own path, so a digest that landed under a file of the same
        // name in another folder would not match.
        folder.write("c/" + file, "content of " + file);
    }
    std::error_code ec;
    for (int round = 0; round < 2; ++round) {
        // The first round hashes, the second is answered by the cache.
        const release tree = scan(folder, "c", ec);
        ASSERT_TRUE(tree.valid);
        ASSERT_EQ(tree.files.size(), files.size());
        for (const std::string& file : files) {
            ASSERT_EQ(tree.files.count(path(file)), 1u) << file;
            EXPECT_EQ(tree.files.at(path(file)).sha1, vashel::sha1Hex("content of " + file))
                << file << " in round " << round;
        }
        // Nine folders for eleven files: every level on the way to a file is listed once, b/x/y/z
        // as well as b, b/x and b/x/y.
        EXPECT_EQ(tree.directories, (vashel::PathSet{path("a"), path("b"), path("zz"), path("a/x"),
                                                     path("b/x"), path("a/x/y"), path("b/x/y"),
                                                     path("a/x/y/z"), path("b/x/y/z")}));
    }
}

// Listings that never tell an entry's type, as on filesystems without one
// in their directory entries.
class UntypedListings : public vantor::filesystem::testing::fault_injecting_filesystem {
public:
    using fault_injecting_filesystem::fault_injecting_filesystem;

    // Wraps the real listing so that just the name, the error and the end of the listing get
    // through; an entry type that the inner listing may know is not passed on.
    std::unique_ptr<vantor::filesystem::base_directory> directory_iterator(
        const path& p, std::error_code& ec) override {
        class Untyped final : public vantor::filesystem::base_directory {
        public:
            explicit Untyped(std::unique_ptr<base_directory> inner) : inner_(std::move(inner)) {}
            bool next(std::error_code& ec, std::string& name) override {
                return inner_->next(ec, name);
            }
            bool at_end() const override { return inner_->at_end(); }

        private:
            std::unique_ptr<base_directory> inner_;
        };
        // The qualified call reaches the base class; an unqualified one would call this override
        // again without end.
        auto inner = fault_injecting_filesystem::directory_iterator(p, ec);
        // A listing that could not be opened stays null, so the caller still sees the failure with
        // the error in ec.
        return inner ? std::make_unique<Untyped>(std::move(inner)) : nullptr;
    }
};

TEST(LocalScan, EntriesWhoseTypesTheListingDoesNotTellAreExaminedOnce) {
    TempFolder folder;
    folder.write("c/a", "first");
    folder.write("c/d/b", "second file");
    UntypedListings fs(vantor::filesystem::default_filesystem());
    std::error_code ec;
    testing::internal::CaptureStderr();
    const release tree = vashel::scan_local_files(fs, folder.at("c"), folder.at("cache.sha1"), ec);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(tree.valid);
    EXPECT_EQ(tree.files.at(path("a")).sha1, vashel::sha1Hex("first"));
    EXPECT_EQ(tree.files.at(path("d/b")).size, 11u);
    EXPECT_EQ(tree.files.at(path("d/b")).sha1, vashel::sha1Hex("second file"));
    // The walk asked about a, d and d/b; the workers did not ask again.
    EXPECT_EQ(fs.calls("symlink_status"), 3);
}

TEST(LocalScan, ExecutableFilesAreMarkedSo) {
    TempFolder folder;
    folder.write("component/bin/run", "#!/bin/sh");
    folder.write("component/data.txt", "data");
    // Added to the bits already there, so the file stays readable for hashing.
    std::filesystem::permissions(folder / "component/bin/run", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::error_code ec;
    const release tree = scan(folder, "component", ec);
    ASSERT_FALSE(ec);
    EXPECT_TRUE(tree.files.at(path("bin/run")).executable);
    EXPECT_FALSE(tree.files.at(path("data.txt")).executable);
}

TEST(LocalScan, ManyFilesAreAllHashed) {
    TempFolder folder;
    for (int i = 0; i < 200; ++i) {
        // File i holds i * 37 letters followed by its number, so no two are equally long: f0 has 1
        // byte, f199 has 7363 + 3 = 7366. A digest given to the wrong file would therefore show.
        folder.write("c/d" + std::to_string(i % 7) + "/f" + std::to_string(i),
                     std::string(static_cast<std::size_t>(i * 37), 'x') + std::to_string(i));
    }
    std::error_code ec;
    const release tree = scan(folder, "c", ec);
    ASSERT_TRUE(tree.valid);
    ASSERT_EQ(tree.files.size(), 200u);
    for (const auto& [p, entry] : tree.files) {
        // The expected digest is worked out from the file read back from disk, independently of
        // the scan.
        EXPECT_EQ(entry.sha1, vashel::sha1Hex(folder.read("c/" + p.generic_string())));
    }
}

TEST(LocalScan, EveryHashedFileIsRememberedForTheNextScan) {
    // More files than the workers hand to the cache at once, of every size
    // from empty to a hundred kilobytes.
    TempFolder folder;
    for (int i = 0; i < 300; ++i) {
        // The sizes jump about instead of growing: f1 has 7919 letters, f12 has 95028 and f13,
        // whose product passes 100000, only 2947.
        folder.write(
            "c/d" + std::to_string(i % 5) + "/f" + std::to_string(i),
            std::string(static_cast<std::size_t>((i * 7919) % 100000), 'y') + std::to_string(i));
    }
    std::error_code ec;
    const release first = scan(folder, "c", ec);
    ASSERT_TRUE(first.valid);
    ASSERT_EQ(first.files.size(), 300u);
    {
        // A reader of its own checks what reached the disk, and is gone before the second scan
        // opens the same file.
        Sha1Cacher cache(vantor::filesystem::default_filesystem(), folder.at("cache.sha1"));
        EXPECT_EQ(cache.snapshot().size(), 300u);
    }
    // The second scan opens the cache file and nothing else.
    vantor::filesystem::testing::fault_injecting_filesystem fs(
        vantor::filesystem::default_filesystem());
    testing::internal::CaptureStderr();
    const release second =
        vashel::scan_local_files(fs, folder.at("c"), folder.at("cache.sha1"), ec);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second.valid);
    ASSERT_EQ(second.files.size(), 300u);
    for (const auto& [p, entry] : second.files) {
        // Compared with the first scan's digests, which here can have come only from the cache, as
        // the count of opened files below shows.
        EXPECT_EQ(entry.sha1, first.files.at(p).sha1) << p;
    }
    EXPECT_EQ(fs.calls("open_file"), 1);
}

TEST(LocalScan, ASecondScanTakesCurrentDigestsFromTheCache) {
    TempFolder folder;
    folder.write("c/kept", "kept content");
    folder.write("c/d/touched", "old");
    folder.write("c/d/unchanged", "same");
    std::error_code ec;
    // This first scan fills the cache that the rest of the test depends on.
    ASSERT_TRUE(scan(folder, "c", ec).valid);

    // Content changed under an unchanged time is not noticed: the cache answers.
    const auto time = std::filesystem::last_write_time(folder / "c/kept");
    folder.write("c/kept", "other content");
    std::filesystem::last_write_time(folder / "c/kept", time);
    folder.write("c/d/touched", "new");
    // Moved on by five seconds, because two writes in quick succession could otherwise leave the
    // same time and the old digest would be taken as current.
    std::filesystem::last_write_time(
        folder / "c/d/touched",
        std::filesystem::last_write_time(folder / "c/d/touched") + std::chrono::seconds(5));
    const release tree = scan(folder, "c", ec);
    ASSERT_TRUE(tree.valid);
    ASSERT_EQ(tree.files.size(), 3u);
    EXPECT_EQ(tree.files.at(path("kept")).sha1, vashel::sha1Hex("kept content"));
    // The size is that of the new content, 13 bytes against 12 before, while the digest is still
    // the old one. A changed size alone therefore does not make the scan hash again.
    EXPECT_EQ(tree.files.at(path("kept")).size, 13u);
    EXPECT_EQ(tree.files.at(path("d/touched")).sha1, vashel::sha1Hex("new"));
    EXPECT_EQ(tree.files.at(path("d/unchanged")).sha1, vashel::sha1Hex("same"));
    Sha1Cacher cache(vantor::filesystem::default_filesystem(), folder.at("cache.sha1"));
    // The cache is keyed by the file's full path, unlike the tree, whose paths are relative. The
    // new digest has replaced the old one under that key.
    EXPECT_EQ(cache.snapshot().at(folder.at("c/d/touched")).sha1, vashel::sha1Hex("new"));
}

TEST(LocalScan, ExecutableFlagsComeFromTheCacheAnswerToo) {
    TempFolder folder;
    folder.write("c/run", "#!/bin/sh");
    std::error_code ec;
    // Puts the digest into the cache while the file is not yet executable.
    ASSERT_FALSE(scan(folder, "c", ec).files.at(path("run")).executable);
    // Permissions do not move the last-write time, so the digest stays cached.
    std::filesystem::permissions(folder / "c/run", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The flag has to be read from the file on each scan; one remembered with the digest would
    // still say false.
    EXPECT_TRUE(scan(folder, "c", ec).files.at(path("run")).executable);
}

TEST(LocalScan, AnEntryThatCannotBeExaminedIsNamedAndStopsTheScan) {
    // Both the query for the size and the one for the type must be fatal: a single entry that
    // fails leaves the whole tree invalid and without files.
    for (const char* operation : {"file_size", "symlink_status"}) {
        SCOPED_TRACE(operation);
        TempFolder folder;
        folder.write("c/a", "a");
        vantor::filesystem::testing::fault_injecting_filesystem fs(
            vantor::filesystem::default_filesystem());
        fs.fail(operation, std::errc::io_error, "a");
        std::error_code ec;
        testing::internal::CaptureStderr();
        const release tree =
            vashel::scan_local_files(fs, folder.at("c"), folder.at("cache.sha1"), ec);
        const std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(tree.valid);
        EXPECT_EQ(ec, std::errc::io_error);
        EXPECT_TRUE(tree.files.empty());
        const std::string named = std::string(operation) + " failed with path " +
                                  folder.at("c/a").native() + " error: " + ec.message() + "\n";
        // Compares just the beginning of the output, so further messages may follow the one that
        // names the entry.
        EXPECT_EQ(messages.rfind(named, 0), 0u) << messages;
    }
}

TEST(LocalScan, AFileWithoutALastWriteTimeIsHashedEveryTime) {
    TempFolder folder;
    folder.write("c/a", "first");
    vantor::filesystem::testing::fault_injecting_filesystem fs(
        vantor::filesystem::default_filesystem());
    fs.fail("last_write_time", std::errc::io_error);
    std::error_code ec;
    // The second round meets whatever the first left in the cache. Without a time to compare, a
    // digest of the old content must not be taken for the new one.
    for (const char* content : {"first", "second"}) {
        folder.write("c/a", content);
        testing::internal::CaptureStderr();
        const release tree =
            vashel::scan_local_files(fs, folder.at("c"), folder.at("cache.sha1"), ec);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(tree.valid);
        EXPECT_EQ(tree.files.at(path("a")).sha1, vashel::sha1Hex(content));
    }
    // The same filesystem object serves both rounds, so this is one failed attempt per scan, with
    // no second try.
    EXPECT_EQ(fs.calls("last_write_time"), 2);
}

TEST(LocalScan, MissingFolderGivesAnInvalidEmptyTree) {
    TempFolder folder;
    std::error_code ec;
    std::string messages;
    const release tree = scan(folder, "nothing-here", ec, &messages);
    EXPECT_FALSE(tree.valid);
    EXPECT_TRUE(ec);
    // The error leaves nothing half filled: a caller that overlooks valid finds no entries.
    EXPECT_TRUE(tree.files.empty() && tree.directories.empty() && tree.links.empty());
    EXPECT_EQ(messages.rfind("Failed to iterate over the ", 0), 0u) << messages;
}

TEST(LocalScan, AnEntryOfAnotherKindStopsTheScan) {
    TempFolder folder;
    folder.write("c/a", "a");
    // A FIFO is neither file, folder nor link. Opening one for reading normally blocks until a
    // writer comes, so the scan has to recognise it by its type.
    ASSERT_EQ(mkfifo((folder / "c/pipe").c_str(), 0600), 0);
    std::error_code ec;
    std::string messages;
    const release tree = scan(folder, "c", ec, &messages);
    EXPECT_FALSE(tree.valid);
    // The caller learns why, not "Success".
    EXPECT_EQ(ec, vashel::unsupported_entry_error());
    EXPECT_NE(ec.message().find("FIFO"), std::string::npos) << ec.message();
    EXPECT_NE(messages.find("pipe is something we can't handle yet\n"), std::string::npos)
        << messages;
}

}  // namespace

namespace {

TEST(LocalScan, TheFolderItselfCanBeAMemberOfTheTree) {
    TempFolder folder;
    folder.write("c/sub/f", "f");
    std::error_code ec;
    testing::internal::CaptureStderr();
    const release tree =
        vashel::scan_local_files(vantor::filesystem::default_filesystem(), folder.at("c"),
                                 folder.at("cache.sha1"), ec, vashel::FolderMembership::Included);
    const release missing =
        vashel::scan_local_files(vantor::filesystem::default_filesystem(), folder.at("absent"),
                                 folder.at("cache.sha1"), ec, vashel::FolderMembership::Included);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tree.valid);
    // The scanned folder appears as the empty path, next to the relative paths of what lies below
    // it.
    EXPECT_EQ(tree.directories, (vashel::PathSet{path(), path("sub")}));
    // Asking for the folder itself does not make a missing one count as an empty tree.
    EXPECT_FALSE(missing.valid);
}

}  // namespace
