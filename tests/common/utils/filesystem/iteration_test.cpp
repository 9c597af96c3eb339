// Recursive iteration and unique names on real trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <vector>

#include "common/src/utils/filesystem/default_filesystem.h"
#include "common/src/utils/filesystem/recursive_directory_iterator.h"
#include "common/src/utils/filesystem/unique_path.h"
#include "tests/common/utils/filesystem/temp_folder.h"

namespace vantor::filesystem {
namespace {

using testing::TempFolder;

// Gives a test its own temporary folder on the default filesystem and one error code. ec holds the
// outcome of the last call that took it, so a test checks it before passing it on again.
class IterationTest : public ::testing::Test {
protected:
    // Lists the entries below start in the order they are reached; start itself is not among them.
    // A start that cannot be opened also gives an empty list, so the caller looks at ec to tell
    // the two apart.
    std::vector<path> walk(const path& start) {
        std::vector<path> seen;
        for (recursive_directory_iterator it(fs, start, ec); !it.is_over(); ++it) {
            seen.push_back(it->path());
        }
        return seen;
    }

    base_filesystem& fs = default_filesystem();
    // Built from fs, which must stay declared above it because members are initialised in
    // declaration order.
    TempFolder temp{fs};
    std::error_code ec;
};

TEST_F(IterationTest, AnEmptyDirectoryIsOverAtOnce) {
    recursive_directory_iterator it(fs, temp.root(), ec);
    EXPECT_TRUE(it.is_over());
    EXPECT_FALSE(ec);
    // A default-constructed iterator is the end value, so an iterator that has run out must equal
    // it.
    EXPECT_TRUE(it == recursive_directory_iterator());
}

TEST_F(IterationTest, AMissingDirectoryIsOverWithItsError) {
    recursive_directory_iterator it(fs, temp / "missing", ec);
    // The loop condition alone stops a failed walk, which is why the reason has to be read from ec
    // afterwards.
    EXPECT_TRUE(it.is_over());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
}

TEST_F(IterationTest, EntriesCarryTheStatusAndOnRequestSizeAndTime) {
    temp.write("d/file", "four");
    // Walks the same tree once per query: with status the size stays unknown_file_size, with
    // details it is the 4 bytes of "four" and the write time is filled in too.
    for (entry_query query : {entry_query::status, entry_query::details}) {
        // Counts the files checked, as a walk that yielded nothing would otherwise pass.
        std::size_t files = 0;
        for (recursive_directory_iterator it(fs, temp.root(), ec, query); !it.is_over(); ++it) {
            const entry_details& taken = it->taken();
            if (it->path().filename() == "d") {
                EXPECT_EQ(taken.status.type, file_type::directory);
                continue;
            }
            ++files;
            EXPECT_EQ(taken.status.type, file_type::regular);
            if (query == entry_query::details) {
                EXPECT_EQ(taken.size, 4u);
                // A separate error code, so that this call cannot overwrite the walk's ec, which
                // is checked after the loop.
                std::error_code timeError;
                EXPECT_EQ(taken.last_write, fs.last_write_time(it->path(), timeError));
            } else {
                EXPECT_EQ(taken.size, unknown_file_size);
            }
        }
        EXPECT_FALSE(ec);
        EXPECT_EQ(files, 1u);
    }
}

TEST_F(IterationTest, AskedForTypesEveryEntryHasItsType) {
    temp.write("d/file", "four");
    temp.write("top", "top");
    // Keyed by file name alone, which works because no two entries of this tree share one.
    // Comparing the whole map also catches a missing or an extra entry.
    std::map<std::string, file_type> types;
    for (recursive_directory_iterator it(fs, temp.root(), ec, entry_query::type); !it.is_over();
         ++it) {
        EXPECT_FALSE(it->status_error());
        types[it->path().filename()] = it->taken().status.type;
    }
    EXPECT_FALSE(ec);
    EXPECT_EQ(types, (std::map<std::string, file_type>{{"d", file_type::directory},
                                                       {"file", file_type::regular},
                                                       {"top", file_type::regular}}));
}

TEST_F(IterationTest, WalksDepthFirstWithADirectoryBeforeItsContents) {
    path a = temp.mkdir("a");
    temp.write("a/x", "1");
    temp.write("a/b/y", "2");
    temp.write("a/b/z", "3");
    temp.write("a/w", "4");

    std::vector<path> seen = walk(a);
    EXPECT_FALSE(ec);
    // Stops here on a wrong count, since the positions below mean little then. The five are x, b,
    // b/y, b/z and w.
    ASSERT_EQ(seen.size(), 5u);
    // Gives the index in the walk, or seen.size() for an entry that never came up.
    auto position = [&](const char* relative) {
        return std::find(seen.begin(), seen.end(), a / relative) - seen.begin();
    };
    // b's contents come right after b, before b's remaining siblings.
    EXPECT_EQ(std::set<std::ptrdiff_t>({position("b/y"), position("b/z")}),
              std::set<std::ptrdiff_t>({position("b") + 1, position("b") + 2}));
    for (const path& p : seen) {
        EXPECT_NE(p.filename(), ".");
        EXPECT_NE(p.filename(), "..");
    }
}

TEST_F(IterationTest, ADeepTreeYieldsEveryEntryOnceWithItsDepth) {
    std::string chain = "deep";
    std::set<path> expected;
    // Each round adds one folder and one file in it, 60 entries in all. The file name holds a
    // two-byte UTF-8 letter, so names beyond ASCII must come back unchanged.
    for (int depth = 0; depth < 30; ++depth) {
        chain += "/level" + std::to_string(depth);
        expected.insert(temp / chain);
        expected.insert(temp.write(chain + "/f\xc3\xbcr.txt", "x"));
    }
    // A multiset keeps repeats: an entry seen twice leaves the set comparison below intact but
    // makes the sizes differ.
    std::multiset<path> seen;
    std::size_t maxDepth = 0;
    for (recursive_directory_iterator it(fs, temp / "deep", ec); !it.is_over(); ++it) {
        seen.insert(it->path());
        maxDepth = std::max(maxDepth, it.depth());
        EXPECT_EQ(it->filesystem(), &fs);
    }
    EXPECT_FALSE(ec);
    EXPECT_EQ(std::set<path>(seen.begin(), seen.end()), expected);
    EXPECT_EQ(seen.size(), expected.size());
    // Depth counts from 0 for entries directly in the start folder: level0 is at 0, level29 at 29
    // and the file inside level29 at 30.
    EXPECT_EQ(maxDepth, 30u);
}

TEST_F(IterationTest, CopiesShareOneWalkAndRangeForWorks) {
    temp.write("one", "1");
    temp.write("two", "2");
    recursive_directory_iterator first(fs, temp.root(), ec);
    recursive_directory_iterator copy = first;
    // Moving the copy moves first as well, since both stand on the same walk. Two files are needed
    // so that an entry is left to compare after the step.
    ++copy;
    EXPECT_EQ(first->path(), copy->path());

    std::set<std::string> names;
    for (const directory_entry& entry : recursive_directory_iterator(fs, temp.root(), ec)) {
        names.insert(entry.path().filename());
        std::error_code statusError;
        EXPECT_EQ(entry.status(statusError).type, file_type::regular);
    }
    EXPECT_EQ(names, (std::set<std::string>{"one", "two"}));
}

TEST(UniquePath, ReplacesEveryPercentUnderTheTemporaryDirectory) {
    base_filesystem& fs = default_filesystem();
    std::error_code ec;
    const std::regex shape("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}");
    // Each percent sign becomes one lowercase hexadecimal digit and the dashes stay. Without a
    // base folder the result lies under the temporary directory.
    path first = unique_path(fs, "%%%%-%%%%-%%%%-%%%%");
    path second = unique_path(fs, "%%%%-%%%%-%%%%-%%%%");
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::regex_match(first.filename(), shape)) << first.filename();
    EXPECT_EQ(first.parent_path(), fs.temp_directory_path(ec));

    // A percent sign counts in a folder name too, and outside groups of four: "keep-%%" gives
    // "keep-" and two digits.
    path mixed = unique_path(fs, "keep-%%/x%");
    EXPECT_TRUE(std::regex_match(mixed.parent_path().filename(), std::regex("keep-[0-9a-f]{2}")));
    EXPECT_TRUE(std::regex_match(mixed.filename(), std::regex("x[0-9a-f]")));
    EXPECT_FALSE(std::error_code(ec));
}

TEST_F(IterationTest, UniqueDirectoriesAreFreshAndKeepTheModelShape) {
    // Here the folder is really made, directly in the given base.
    path first = create_unique_directory(fs, temp.root(), "%%%%-%%%%-%%%%-%%%%", ec);
    ASSERT_FALSE(ec) << ec.message();
    path second = create_unique_directory(fs, temp.root(), "%%%%-%%%%-%%%%-%%%%", ec);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), temp.root());
    EXPECT_TRUE(std::regex_match(first.filename(),
                                 std::regex("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}")));
    EXPECT_EQ(fs.status(first, ec).type, file_type::directory);

    // An exclusive create refuses a name already in use, whether a folder or a file holds it.
    EXPECT_FALSE(fs.create_directory_exclusive(first, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    path file = temp.write("file", "x");
    EXPECT_FALSE(fs.create_directory_exclusive(file, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
}

}  // namespace
}  // namespace vantor::filesystem
